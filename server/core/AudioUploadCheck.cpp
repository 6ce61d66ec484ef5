/*
 * Decides whether an uploaded audio file arrived whole, in two stages. The start of the file is
 * parsed as WAVE, then ASF, then MPEG audio, and the first parser that knows it yields the least
 * bytes or frames the file must have. A byte shortfall is refused at once; otherwise the whole
 * file is decoded and its frames are counted against the declared number. A format no parser
 * knows, or one that states no length, is judged by decoding alone.
 */
#include "AudioUploadCheck.h"

#include "AudioError.h"
#include "AudioFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more never lands in the sign bit
// of an int.
uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t le64(const unsigned char* p) {
    return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32;
}

uint32_t be32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Gives fewer bytes than asked, or none, when the file ends early, so callers test the size. The
// clear() is needed because a short read leaves the stream failed, and the next seek would then
// fail too.
std::string readBytes(std::ifstream& in, uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

const unsigned char* u(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// What the container says about its own length.
struct Declared {
    // The file must have at least this many bytes.
    uint64_t bytes = 0;
    // The audio must decode to at least this many frames.
    int64_t frames = 0;
};

// RIFF WAVE: the data chunk's size. A size of 0 or 0xFFFFFFFF is what streaming writers leave: no length.
std::optional<Declared> wavLength(std::ifstream& in, uint64_t size) {
    const std::string head = readBytes(in, 0, 12);
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    // Chunks start after the 12-byte RIFF header. The loop ends without a data chunk only when at
    // + 8 is past the file's size, so the length returned below it is sure to fail the caller's
    // size check.
    uint64_t at = 12;
    while (at + 8 <= size) {
        const std::string chunk = readBytes(in, at, 8);
        const uint32_t length = le32(u(chunk) + 4);
        if (chunk.compare(0, 4, "data") == 0) {
            if (length == 0 || length == 0xFFFFFFFFu) {
                return Declared{};
            }
            // With the data chunk at offset 36 and a length of 1000, the file needs 36 + 8 + 1000
            // = 1044 bytes.
            return Declared{at + 8 + length, 0};
        }
        // Chunks are padded to an even length: one of 5 bytes at offset 12 puts the next at 12 + 8
        // + 5 + 1 = 26.
        at += 8 + length + (length & 1);
    }
    // No data chunk in the bytes that came: cut off in the header.
    return Declared{at + 8, 0};
}

// ASF: the file properties object's file size, unless the file is marked as a broadcast.
std::optional<Declared> asfLength(std::ifstream& in) {
    static const std::array<unsigned char, 16> header = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const std::array<unsigned char, 16> fileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                                 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const std::string head = readBytes(in, 0, 30);
    if (head.size() < 30 || std::memcmp(head.data(), header.data(), 16) != 0) {
        return std::nullopt;
    }
    // The 16-byte GUID is followed by the header's size (8 bytes) and its object count (4); two
    // reserved bytes then bring the first object to offset 30.
    const uint64_t headerSize = le64(u(head) + 16);
    const uint32_t objects = le32(u(head) + 24);
    uint64_t at = 30;
    for (uint32_t i = 0; i < objects && at + 24 <= headerSize; ++i) {
        // An object opens with a GUID and its 64-bit size, 24 bytes together; the further 80 are
        // the body of a file properties object. Other objects may be shorter, so only a read below
        // 24 bytes ends the walk.
        const std::string object = readBytes(in, at, 24 + 80);
        if (object.size() < 24) {
            break;
        }
        const uint64_t objectSize = le64(u(object) + 16);
        if (std::memcmp(object.data(), fileProperties.data(), 16) == 0 && object.size() >= 24 + 80) {
            // The file size stands after the 24-byte object header and a 16-byte file id.
            const uint64_t fileSize = le64(u(object) + 24 + 16);
            const uint32_t flags = le32(u(object) + 24 + 76);
            if ((flags & 1) != 0 || fileSize == 0) {
                return Declared{};
            }
            return Declared{fileSize, 0};
        }
        // The size counts the object's own 24-byte header, so a smaller one is malformed, and 0
        // would keep the walk on the same object.
        if (objectSize < 24) {
            break;
        }
        at += objectSize;
    }
    // Without a usable file properties object, the file must at least hold the header it
    // announces.
    return Declared{headerSize, 0};
}

// MPEG audio: the frame count of a Xing, Info or VBRI header in the first frame.
std::optional<Declared> mpegLength(std::ifstream& in) {
    uint64_t at = 0;
    const std::string id3 = readBytes(in, 0, 10);
    if (id3.size() == 10 && id3.compare(0, 3, "ID3") == 0) {
        const auto* p = u(id3);
        // The ID3 tag size carries 7 bits in each byte: 00 00 02 01 is 2 * 128 + 1 = 257, which
        // puts the first frame at 267. A footer, flagged by 0x10, adds another 10.
        at = 10 + (uint64_t{p[6] & 0x7Fu} << 21 | uint64_t{p[7] & 0x7Fu} << 14 | uint64_t{p[8] & 0x7Fu} << 7 |
                   uint64_t{p[9] & 0x7Fu});
        if ((p[5] & 0x10) != 0) {
            at += 10;
        }
    }
    // Enough for the frame header, the longest side information (32), a tag name, its flags and
    // the counts behind them. A shorter read is accepted as long as the 4 header bytes are there.
    const std::string frame = readBytes(in, at, 4 + 32 + 4 + 4 + 18);
    if (frame.size() < 4) {
        return std::nullopt;
    }
    const uint32_t header = be32(u(frame));
    // A frame starts with 11 set bits; without them this is not taken for MPEG audio.
    if ((header & 0xFFE00000u) != 0xFFE00000u) {
        return std::nullopt;
    }
    const uint32_t version = (header >> 19) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const uint32_t layer = (header >> 17) & 3;   // 1 layer III, 2 layer II, 3 layer I
    const bool mono = ((header >> 6) & 3) == 3;
    if (version == 1 || layer == 0) {
        return std::nullopt;
    }
    // Samples per channel in one frame: 384 for layer I, 1152 for layer II and MPEG-1 layer III,
    // 576 for layer III at the lower rates.
    const int64_t perFrame = layer == 3 ? 384 : (layer == 2 || version == 3) ? 1152 : 576;
    // Xing and Info sit right behind the side information, whose length depends on version and
    // mono; VBRI is always 32 bytes after the frame header.
    const size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (frame.size() >= 4 + side + 12) {
        const std::string tag = frame.substr(4 + side, 4);
        // Bit 0 of the flags says that a frame count is present. A count of 1000 at 1152 gives
        // 1,152,000 frames of audio.
        if ((tag == "Xing" || tag == "Info") && (be32(u(frame) + 4 + side + 4) & 1) != 0) {
            return Declared{0, int64_t{be32(u(frame) + 4 + side + 8)} * perFrame};
        }
    }
    if (frame.size() >= 4 + 32 + 18 && frame.compare(4 + 32, 4, "VBRI") == 0) {
        return Declared{0, int64_t{be32(u(frame) + 4 + 32 + 14)} * perFrame};
    }
    return Declared{};
}

} // namespace

// Sets reason only when it returns false. The cheap length check comes first, so a plainly
// truncated file is refused without being decoded.
bool IsCompleteAudioFile(const std::string& path, std::string& reason) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) {
        reason = "The file is empty";
        return false;
    }
    Declared declared;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            reason = "The file cannot be read";
            return false;
        }
        if (auto wav = wavLength(in, size)) {
            declared = *wav;
        } else if (auto asf = asfLength(in)) {
            declared = *asf;
        } else if (auto mpeg = mpegLength(in)) {
            declared = *mpeg;
        }
    }
    // Only a shortfall counts: extra bytes after the declared end are accepted, and a declared 0
    // can never fail.
    if (declared.bytes > size) {
        reason = "The file ends after " + std::to_string(size) + " of its " + std::to_string(declared.bytes) +
                 " bytes";
        return false;
    }
    int64_t frames = 0;
    int32_t rate = 0;
    // The decode runs to the end, since opening alone would not show damage further in. Whatever
    // the decoder throws becomes the reason.
    try {
        AudioFile file;
        file.Open(path, 0, afmRead);
        rate = file.SampleRate();
        // Samples of all channels are counted together, so a stereo block of 4096 holds 2048
        // frames. The minimum of 1 prevents a division by zero.
        const int32_t channels = std::max(file.Channels(), int32_t{1});
        for (auto block = file.ReadSamples(65536); !block.empty(); block = file.ReadSamples(65536)) {
            frames += static_cast<int64_t>(block.size()) / channels;
        }
        file.Close();
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    if (frames == 0) {
        reason = "The file holds no audio";
        return false;
    }
    // An encoder's delay and padding are not decoded: a few frames' worth less is still the whole file.
    const int64_t slack = declared.frames > 0 ? std::max<int64_t>(rate / 10, 4 * 1152) : 0;
    // At 44100 Hz the slack is the larger of 4410 and 4608, so a file declaring 1,152,000 frames
    // passes with 1,147,392 or more.
    if (frames + slack < declared.frames) {
        reason = "The audio ends after " + std::to_string(frames) + " of its " + std::to_string(declared.frames) +
                 " frames";
        return false;
    }
    return true;
}
