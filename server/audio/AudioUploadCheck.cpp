#include "server/audio/AudioUploadCheck.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/AudioInformation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t le64(const unsigned char* p) {
    return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32;
}

uint32_t be32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

const unsigned char* u(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Reads of a file through one window of bytes: the frame and page walks go forward in small steps, so a
// long file is read once in large blocks.
class FileBytes {
public:
    FileBytes(std::ifstream& in, uint64_t size) : m_in(in), m_size(size) {}
    uint64_t size() const { return m_size; }

    // Up to count bytes at offset; fewer at the end of the file. Valid until the next call.
    std::string_view at(uint64_t offset, size_t count) {
        if (offset >= m_size) {
            return {};
        }
        count = static_cast<size_t>(std::min<uint64_t>(count, m_size - offset));
        if (offset < m_start || offset + count > m_start + m_window.size()) {
            m_start = offset;
            m_window.resize(
                static_cast<size_t>(std::min<uint64_t>(std::max(count, kWindow), m_size - offset)));
            m_in.clear();
            m_in.seekg(static_cast<std::streamoff>(offset));
            m_in.read(m_window.data(), static_cast<std::streamsize>(m_window.size()));
            m_window.resize(static_cast<size_t>(std::max<std::streamsize>(m_in.gcount(), 0)));
            count = std::min(count, m_window.size());
        }
        return std::string_view(m_window).substr(static_cast<size_t>(offset - m_start), count);
    }

private:
    static constexpr size_t kWindow = size_t{1} << 20;
    std::ifstream& m_in;
    uint64_t m_size;
    uint64_t m_start = 0;
    std::string m_window;
};

const std::array<unsigned char, 16> kAsfHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// A verdict of one of the format checks: nothing when the file is not of that format; otherwise the reason
// it is cut off, empty for a whole file.
using Verdict = std::optional<std::string>;

// The verdict on a file whose container says it holds at least bytes.
Verdict declaredLength(const FileBytes& file, uint64_t bytes) {
    if (bytes > file.size()) {
        return "The file ends after " + std::to_string(file.size()) + " of its " + std::to_string(bytes) +
               " bytes";
    }
    return std::string();
}

// A WAV writer that cannot seek back (one writing to a pipe) leaves its sizes unknown: 0, 0xFFFFFFFF, or
// the largest size it could have written, such as 0x7FFFF000. A data chunk ending at or beyond that point
// could only belong to a RIFF file larger than such writers make, so its size says nothing.
constexpr uint64_t kUnknownWavEnd = 0x7FFFF000u;

// The largest frame of WMA audio, in samples of a channel.
constexpr int kWmaFrameSamples = 2048;

// RIFF WAVE: the data chunk's size, unless it is one of the sizes above.
Verdict wavLength(FileBytes& file) {
    const std::string head(file.at(0, 12));
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    uint64_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string chunk(file.at(at, 8));
        const uint32_t length = le32(u(chunk) + 4);
        if (chunk.compare(0, 4, "data") == 0) {
            if (length == 0 || at + 8 + length >= kUnknownWavEnd) {
                return std::string();
            }
            return declaredLength(file, at + 8 + length);
        }
        at += 8 + length + (length & 1);
    }
    // No data chunk in the bytes that came: cut off in the header.
    return declaredLength(file, at + 8);
}

// The file properties object of an ASF file: the object's bytes from its start (at least 104 of them), or
// empty when the file is no ASF file or has none.
std::string asfFileProperties(FileBytes& file);

// ASF: the file properties object's file size, unless the file is marked as a broadcast.
Verdict asfLength(FileBytes& file) {
    const std::string properties = asfFileProperties(file);
    if (!properties.empty()) {
        const uint64_t fileSize = le64(u(properties) + 40);
        const uint32_t flags = le32(u(properties) + 88);
        if ((flags & 1) != 0 || fileSize == 0) {
            return std::string();
        }
        return declaredLength(file, fileSize);
    }
    const std::string head(file.at(0, 30));
    if (head.size() < 30 || std::memcmp(head.data(), kAsfHeader.data(), 16) != 0) {
        return std::nullopt;
    }
    // No file properties in the bytes that came: cut off in the header.
    return declaredLength(file, le64(u(head) + 16));
}

// The seconds of audio an ASF file says it plays (its play duration less its preroll); nothing for a
// broadcast, whose play duration means nothing, and for a file that is no ASF file.
std::optional<double> asfPlaySeconds(FileBytes& file) {
    const std::string properties = asfFileProperties(file);
    if (properties.empty() || (le32(u(properties) + 88) & 1) != 0) {
        return std::nullopt;
    }
    const double play = static_cast<double>(le64(u(properties) + 64)) / 1e7;
    const double preroll = static_cast<double>(le64(u(properties) + 80)) / 1e3;
    if (play <= preroll) {
        return std::nullopt;
    }
    return play - preroll;
}

std::string asfFileProperties(FileBytes& file) {
    static const std::array<unsigned char, 16> fileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                                 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const std::string head(file.at(0, 30));
    if (head.size() < 30 || std::memcmp(head.data(), kAsfHeader.data(), 16) != 0) {
        return {};
    }
    const uint64_t headerSize = le64(u(head) + 16);
    const uint32_t objects = le32(u(head) + 24);
    uint64_t at = 30;
    for (uint32_t i = 0; i < objects && at + 24 <= headerSize; ++i) {
        const std::string object(file.at(at, 24 + 80));
        if (object.size() < 24) {
            break;
        }
        const uint64_t objectSize = le64(u(object) + 16);
        if (std::memcmp(object.data(), fileProperties.data(), 16) == 0 && object.size() >= 24 + 80) {
            return object;
        }
        if (objectSize < 24) {
            break;
        }
        at += objectSize;
    }
    return {};
}

// One MPEG audio frame header (layers I to III, MPEG-1, 2 and 2.5).
struct MpegFrame {
    uint32_t version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    uint32_t layer = 0;   // 3 layer I, 2 layer II, 1 layer III
    bool mono = false;
    // Bytes of the whole frame, header included; 0 for the free format, whose frames do not say.
    uint32_t length = 0;
};

std::optional<MpegFrame> mpegFrame(uint32_t header) {
    MpegFrame f;
    f.version = (header >> 19) & 3;
    f.layer = (header >> 17) & 3;
    const uint32_t bitrateIndex = (header >> 12) & 15;
    const uint32_t rateIndex = (header >> 10) & 3;
    if ((header & 0xFFE00000u) != 0xFFE00000u || f.version == 1 || f.layer == 0 || bitrateIndex == 15 ||
        rateIndex == 3) {
        return std::nullopt;
    }
    // kbit/s by bitrate index: MPEG-1 layers I, II and III; MPEG-2 and 2.5 layer I; their layers II and III.
    static const uint16_t kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = f.version == 3;
    const uint32_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : f.version == 2 ? 1 : 2);
    const int table = mpeg1 ? 3 - static_cast<int>(f.layer) : (f.layer == 3 ? 3 : 4);
    const uint32_t kbps = kBitrates[table][bitrateIndex];
    const uint32_t padding = (header >> 9) & 1;
    f.mono = ((header >> 6) & 3) == 3;
    if (kbps == 0) {
        return f;
    }
    if (f.layer == 3) {
        f.length = (12 * kbps * 1000 / rate + padding) * 4;
    } else if (f.layer == 1 && !mpeg1) {
        f.length = 72 * kbps * 1000 / rate + padding;
    } else {
        f.length = 144 * kbps * 1000 / rate + padding;
    }
    return f;
}

// Frames of one stream keep their version and layer.
bool sameStream(uint32_t a, uint32_t b) {
    return (a & 0xFFFE0000u) == (b & 0xFFFE0000u);
}

// Where the MPEG frames end: before the tags that may follow them (ID3v1, APEv2, Lyrics3 v2, in any order).
uint64_t mpegStreamEnd(FileBytes& file, uint64_t start) {
    uint64_t end = file.size();
    for (bool found = true; found && end > start;) {
        found = false;
        if (end - start >= 128 && file.at(end - 128, 3) == "TAG") {
            end -= 128;
            found = true;
        } else if (end - start >= 32 && file.at(end - 32, 8) == "APETAGEX") {
            const std::string footer(file.at(end - 32, 32));
            const uint64_t tag =
                uint64_t{le32(u(footer) + 12)} + ((le32(u(footer) + 20) & 0x80000000u) ? 32 : 0);
            if (tag >= 32 && tag <= end - start) {
                end -= tag;
                found = true;
            }
        } else if (end - start >= 15 && file.at(end - 9, 9) == "LYRICS200") {
            const std::string digits(file.at(end - 15, 6));
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const uint64_t tag = 15 + std::stoull(digits);
                if (tag <= end - start) {
                    end -= tag;
                    found = true;
                }
            }
        }
    }
    return end;
}

// Whether a layer III frame carries a Xing, Info or VBRI header instead of audio: the first frame of an
// encoder's file, and in files joined end to end the first frame of each part.
bool holdsLengthHeader(FileBytes& file, uint64_t at, const MpegFrame& frame) {
    if (frame.layer != 1) {
        return false;
    }
    const size_t side = frame.version == 3 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
    const std::string_view tag = file.at(at + 4 + side, 4);
    return tag == "Xing" || tag == "Info" || file.at(at + 4 + 32, 4) == "VBRI";
}

// MPEG audio (MP1, MP2, MP3): a file that starts, after any ID3v2 tags, with a frame header. Every frame
// must be whole: a cut stream ends inside its last frame. The frame count of a Xing, Info or VBRI header
// in the first frame must be reached exactly. Bytes between frames that are no frame are passed over up to
// the next frame, but bytes after the last frame must be a tag. audioFrame, when given, is called with the
// offset of every frame that holds audio; a free-format stream (frames that do not tell their length) is
// not walked and calls it for none.
Verdict mpegWalk(FileBytes& file, const std::function<void(uint64_t)>& audioFrame) {
    uint64_t start = 0;
    for (std::string id3(file.at(start, 10)); id3.size() == 10 && id3.compare(0, 3, "ID3") == 0;
         id3 = std::string(file.at(start, 10))) {
        const auto* p = u(id3);
        start += 10 + (uint64_t{p[6] & 0x7Fu} << 21 | uint64_t{p[7] & 0x7Fu} << 14 |
                       uint64_t{p[8] & 0x7Fu} << 7 | uint64_t{p[9] & 0x7Fu});
        if ((p[5] & 0x10) != 0) {
            start += 10;
        }
    }
    const std::string first(file.at(start, 4 + 32 + 4 + 4 + 18));
    if (first.size() < 4 || !mpegFrame(be32(u(first)))) {
        return std::nullopt;
    }
    const uint32_t firstHeader = be32(u(first));
    const MpegFrame head = *mpegFrame(firstHeader);
    if (head.length == 0) {
        // The free format: frames do not tell their length, so only decoding can judge the file.
        return std::string();
    }
    std::optional<int64_t> declaredFrames;
    const size_t side = head.version == 3 ? (head.mono ? 17 : 32) : (head.mono ? 9 : 17);
    if (first.size() >= 4 + side + 12) {
        const std::string tag = first.substr(4 + side, 4);
        if ((tag == "Xing" || tag == "Info") && (be32(u(first) + 4 + side + 4) & 1) != 0) {
            declaredFrames = be32(u(first) + 4 + side + 8);
        }
    }
    if (first.size() >= 4 + 32 + 18 && first.compare(4 + 32, 4, "VBRI") == 0) {
        declaredFrames = be32(u(first) + 4 + 32 + 14);
    }

    const uint64_t end = mpegStreamEnd(file, start);
    const auto frameAt = [&](uint64_t at) -> std::optional<MpegFrame> {
        const std::string_view bytes = file.at(at, 4);
        if (bytes.size() < 4 || !sameStream(be32(u(bytes)), firstHeader)) {
            return std::nullopt;
        }
        const auto frame = mpegFrame(be32(u(bytes)));
        return frame && frame->length > 0 ? frame : std::nullopt;
    };
    int64_t frames = 0;
    uint64_t at = start;
    while (at < end) {
        if (const auto frame = frameAt(at)) {
            if (at + frame->length > end) {
                return "The file ends inside an audio frame, after " + std::to_string(end - at) + " of its " +
                       std::to_string(frame->length) + " bytes";
            }
            if (audioFrame && !holdsLengthHeader(file, at, *frame)) {
                audioFrame(at);
            }
            at += frame->length;
            ++frames;
            continue;
        }
        // Not a frame: the next one is where a header is followed by another, or by the end of the frames.
        uint64_t next = at + 1;
        for (; next + 4 <= end; ++next) {
            const auto frame = frameAt(next);
            if (frame && (next + frame->length == end ||
                          (next + frame->length < end && frameAt(next + frame->length)))) {
                break;
            }
        }
        if (next + 4 > end) {
            return "The file ends inside an audio frame, " + std::to_string(end - at) +
                   " bytes after the last whole one";
        }
        at = next;
    }
    // The first frame holds the length header, not audio.
    if (declaredFrames && frames - 1 < *declaredFrames) {
        return "The audio ends after " + std::to_string(frames - 1) + " of its " +
               std::to_string(*declaredFrames) + " frames";
    }
    return std::string();
}

Verdict mpegLength(FileBytes& file) {
    return mpegWalk(file, {});
}

uint32_t oggCrc(std::string_view page) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) {
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            }
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        // The checksum field itself counts as zeros.
        const uint8_t byte = i >= 22 && i < 26 ? 0 : static_cast<uint8_t>(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// Ogg: whole pages with their checksums from the first byte to the last, the pages of every logical stream
// numbered without a gap from its first page on (a page left out is audio left out, though every page
// left is whole), and every logical stream that began ended with its end-of-stream page.
Verdict oggWalk(FileBytes& file) {
    if (file.at(0, 4) != "OggS") {
        return std::nullopt;
    }
    // The next page number of each logical stream that has begun and not ended, by serial number.
    std::map<uint32_t, uint32_t> open;
    uint64_t at = 0;
    while (at < file.size()) {
        const std::string head(file.at(at, 27 + 255));
        if (head.size() < 27 || head.compare(0, 4, "OggS") != 0 || head[4] != 0) {
            return "The file holds bytes that are no Ogg page at " + std::to_string(at);
        }
        const size_t segments = static_cast<uint8_t>(head[26]);
        if (head.size() < 27 + segments) {
            return "The file ends inside an Ogg page";
        }
        uint64_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) {
            length += static_cast<uint8_t>(head[27 + i]);
        }
        const std::string_view page = file.at(at, static_cast<size_t>(length));
        if (page.size() < length) {
            return "The file ends inside an Ogg page, after " + std::to_string(page.size()) + " of its " +
                   std::to_string(length) + " bytes";
        }
        if (oggCrc(page) != le32(u(page) + 22)) {
            return "An Ogg page at " + std::to_string(at) + " fails its checksum";
        }
        const auto flags = static_cast<uint8_t>(page[5]);
        const uint32_t serial = le32(u(page) + 14);
        const uint32_t number = le32(u(page) + 18);
        if (flags & 0x02) {
            open[serial] = number;
        }
        if (const auto stream = open.find(serial); stream != open.end()) {
            if (number != stream->second) {
                return "Ogg pages are missing at " + std::to_string(at) + ": page " + std::to_string(number) +
                       " follows page " + std::to_string(stream->second - 1) + " of its stream";
            }
            stream->second = number + 1;
        }
        if (flags & 0x04) {
            open.erase(serial);
        }
        at += length;
    }
    if (!open.empty()) {
        return std::string("The stream ends without its end-of-stream page");
    }
    return std::string();
}

// Whether the packets the decoder passed over held no audio: only in an MPEG stream, whose reader may hand
// on bytes that are no frame (a tag after the last frame, bytes between frames, a Xing or Info header at
// the start of a second file joined on), and only when none of them holds the start of an audio frame.
bool skippedOnlyNonAudio(FileBytes& file, std::vector<SkippedPacket> skipped) {
    if (std::any_of(skipped.begin(), skipped.end(), [](const SkippedPacket& p) { return p.offset < 0; })) {
        return false;
    }
    std::sort(skipped.begin(), skipped.end(),
              [](const SkippedPacket& a, const SkippedPacket& b) { return a.offset < b.offset; });
    int64_t audioFrames = 0;
    bool audioSkipped = false;
    const Verdict walked = mpegWalk(file, [&](uint64_t at) {
        ++audioFrames;
        const auto after =
            std::upper_bound(skipped.begin(), skipped.end(), at, [](uint64_t offset, const SkippedPacket& p) {
                return offset < static_cast<uint64_t>(p.offset);
            });
        if (after != skipped.begin()) {
            const SkippedPacket& p = *std::prev(after);
            audioSkipped = audioSkipped || at < static_cast<uint64_t>(p.offset + p.bytes);
        }
    });
    return walked && walked->empty() && audioFrames > 0 && !audioSkipped;
}

} // namespace

bool IsCompleteAudioFile(const std::string& path, std::string& reason, std::string* unaccepted) {
    if (unaccepted) {
        unaccepted->clear();
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        reason = std::filesystem::exists(path, ec) ? "The file cannot be read" : "The file does not exist";
        return false;
    }
    if (size == 0) {
        reason = "The file is empty";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "The file cannot be read";
        return false;
    }
    FileBytes bytes(in, size);
    bool mpeg = false;
    bool wav = false;
    {
        Verdict verdict;
        for (const auto check : {wavLength, asfLength, oggWalk, mpegLength}) {
            if ((verdict = check(bytes))) {
                mpeg = check == mpegLength;
                wav = check == wavLength;
                break;
            }
        }
        if (verdict && !verdict->empty()) {
            reason = *verdict;
            return false;
        }
    }
    int64_t frames = 0;
    int32_t rate = 0;
    std::vector<SkippedPacket> skipped;
    int64_t skippedCount = 0;
    try {
        AudioFile file;
        file.Open(path, 0, afmRead);
        // A RIFF WAVE file is one the server takes whatever reads it.
        if (unaccepted && !wav && file.FileKind() == afkOther) {
            *unaccepted = file.CodecName();
        }
        const int32_t channels = std::max(file.Channels(), int32_t{1});
        rate = file.SampleRate();
        for (auto block = file.ReadSamples(65536); !block.empty(); block = file.ReadSamples(65536)) {
            frames += static_cast<int64_t>(block.size()) / channels;
        }
        skipped = file.SkippedPackets();
        skippedCount = file.SkippedPacketCount();
        file.Close();
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    // Audio the decoder could not take would leave a hole, or lose a whole chained stream.
    if (skippedCount > 0 && !(mpeg && skippedCount == static_cast<int64_t>(skipped.size()) &&
                              skippedOnlyNonAudio(bytes, skipped))) {
        reason = std::to_string(skippedCount) + (skippedCount == 1 ? " packet" : " packets") +
                 " of the audio cannot be decoded, the first at byte " +
                 std::to_string(skipped.empty() ? -1 : skipped.front().offset);
        return false;
    }
    if (frames == 0) {
        reason = "The file holds no audio";
        return false;
    }
    // The ASF reader passes over a damaged data packet without a word to the decoder: only the play length
    // the file states tells the audio is short. Two codec frames (the encoder's delay and its last frame's
    // padding) and a few milliseconds of rounding are what a whole file may fall short by.
    if (const auto stated = asfPlaySeconds(bytes); stated && rate > 0) {
        const double decoded = static_cast<double>(frames) / rate;
        if (decoded < *stated - (2.0 * kWmaFrameSamples / rate + 0.01)) {
            char text[160];
            std::snprintf(text, sizeof text, "The audio ends after %.3f of the %.3f seconds the file states",
                          decoded, *stated);
            reason = text;
            return false;
        }
    }
    return true;
}
