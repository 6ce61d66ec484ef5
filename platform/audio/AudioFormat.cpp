#include "platform/audio/AudioFormat.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cGeneralUtility.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_editorMutex;
AudioFormat::Editor g_editor;

std::string read(const std::string& text, const char* name) {
    std::string t = text;
    std::string n = name;
    return GeneralUtility.Unquote(cGeneralUtility::readParameter(t, n, "=", " "));
}

bool readNumber(const std::string& text, const char* name, int32_t& out) {
    const std::string value = read(text, name);
    int32_t v = 0;
    const auto res = std::from_chars(value.data(), value.data() + value.size(), v);
    if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size()) {
        return false;
    }
    out = v;
    return true;
}

const char* typeName(int32_t type) {
    switch (type) {
    case aftWAV: return "WAV";
    case aftMP3: return "MP3";
    case aftOGG: return "Ogg Vorbis";
    case aftWMA: return "WMA";
    case aftMP2: return "MP2";
    default: return "Unknown";
    }
}

std::string channelText(int32_t channels) {
    if (channels == 1) {
        return "mono";
    }
    if (channels == 2) {
        return "stereo";
    }
    return std::to_string(channels) + " channels";
}

} // namespace

std::vector<WMAProfile> readWMAProfiles(const std::string& path) {
    std::vector<WMAProfile> profiles;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream fields(line);
        WMAProfile p;
        if (line.empty() || line[0] == '#' || !(fields >> p.Number >> p.BitRate >> p.SampleRate >> p.Channels)) {
            continue;
        }
        std::getline(fields >> std::ws, p.Description);
        if (p.Number > 0 && p.BitRate > 0 && p.SampleRate > 0 && p.Channels > 0) {
            profiles.push_back(p);
        }
    }
    return profiles;
}

void AudioFormat::WMAProfileNumber(int32_t value) {
    m_profileNumber = value;
    applyProfile();
}

void AudioFormat::ProfileFile(const std::string& path) {
    m_profileFile = path;
    applyProfile();
}

void AudioFormat::FormatTag(int32_t value) {
    m_formatTag = value;
    m_bitsPerSample = value == wftIMAADPCM ? 4 : 16;
}

std::optional<WMAProfile> AudioFormat::profile() const {
    if (m_profileNumber <= 0 || m_profileFile.empty()) {
        return std::nullopt;
    }
    for (const auto& p : readWMAProfiles(m_profileFile)) {
        if (p.Number == m_profileNumber) {
            return p;
        }
    }
    return std::nullopt;
}

void AudioFormat::applyProfile() {
    if (m_formatType != aftWMA) {
        return;
    }
    if (const auto p = profile()) {
        m_bitRate = p->BitRate;
        m_sampleRate = p->SampleRate;
        m_channels = p->Channels;
    }
}

std::string AudioFormat::DisplayText() const {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
    std::string text = typeName(m_formatType);
    if (m_formatType == aftWAV) {
        if (m_formatTag == wftIMAADPCM) {
            text += " IMA ADPCM";
        } else {
            text += " PCM ";
            text += std::to_string(m_bitsPerSample);
            text += "-bit";
        }
    } else if (m_formatType != aftUnknown) {
        text += ' ';
        text += std::to_string(m_bitRate);
        text += " kbit/s";
    }
    text += ", ";
    text += std::to_string(m_sampleRate);
    text += " Hz, ";
    text += channelText(m_channels);
    if (m_formatType == aftWMA && m_profileNumber > 0) {
        text += " (profile ";
        text += std::to_string(m_profileNumber);
        text += ')';
    }
    return text;
}

bool AudioFormat::EditFormat(int32_t typeMask, int32_t /*flags*/) {
    Editor editor;
    {
        std::lock_guard lock(g_editorMutex);
        editor = g_editor;
    }
    return editor ? editor(*this, typeMask) : false;
}

void AudioFormat::setEditor(Editor editor) {
    std::lock_guard lock(g_editorMutex);
    g_editor = std::move(editor);
}

std::string AudioFormat::Serialise() const {
    std::string text;
    const auto add = [&](const char* key, const std::string& value, bool quote = false) {
        text = GeneralUtility.AddParameter(text, key, value, "=", quote, " ");
    };
    add("type", std::to_string(m_formatType));
    add("profile", std::to_string(m_profileNumber));
    add("samplerate", std::to_string(m_sampleRate));
    add("channels", std::to_string(m_channels));
    add("bitrate", std::to_string(m_bitRate));
    add("tag", std::to_string(m_formatTag));
    add("bits", std::to_string(m_bitsPerSample));
    add("description", m_description, true);
    return text;
}

void AudioFormat::Deserialise(const std::string& text) {
    readNumber(text, "type", m_formatType);
    readNumber(text, "samplerate", m_sampleRate);
    readNumber(text, "channels", m_channels);
    readNumber(text, "bitrate", m_bitRate);
    readNumber(text, "tag", m_formatTag);
    readNumber(text, "bits", m_bitsPerSample);
    if (AnsiText::findNoCase(" " + text, " description=") != std::string::npos) {
        m_description = read(text, "description");
    }
    int32_t number = m_profileNumber;
    if (readNumber(text, "profile", number)) {
        WMAProfileNumber(number);
    }
}

std::string AudioFormat::WMAProfileText() const {
    int32_t bitRate = 0, sampleRate = 0, channels = 0;
    if (const auto p = profile()) {
        bitRate = p->BitRate;
        sampleRate = p->SampleRate;
        channels = p->Channels;
    } else if (m_profileNumber == -1) {
        bitRate = m_bitRate;
        sampleRate = m_sampleRate;
        channels = m_channels;
    } else {
        return {};
    }
    return "bitrate=" + std::to_string(bitRate) + " samplerate=" + std::to_string(sampleRate) +
           " channels=" + std::to_string(channels);
}

void AudioFormat::SetWMAParameters(int32_t bitRate, int32_t sampleRate, int32_t channels, int32_t& value) {
    value = 0;
    m_formatType = aftWMA;
    m_profileNumber = -1;
    m_bitRate = bitRate;
    m_sampleRate = sampleRate;
    m_channels = channels;
}
