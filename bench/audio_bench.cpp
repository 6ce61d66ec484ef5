// Wall time of the server's audio work against the ffmpeg command doing the same, on a 4-minute 44.1 kHz
// stereo WAV: the download compression (whole item, intro and extro parts in the default download format) and
// the upload conversion (WAV to the default upload format, normalised). Goal: a ratio of 1 or less.
#include "AudioFormat.h"
#include "cAudioCompress.h"
#include "cCopyAudioFileNCT.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double seconds(const std::chrono::steady_clock::time_point& from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Music-like test audio: two tones and a little noise, peak near 50 %.
void writeSource(const std::string& path, int secondsLong) {
    const int rate = 44100;
    const int64_t frames = static_cast<int64_t>(rate) * secondsLong;
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(frames * 4);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::vector<int16_t> block;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double l =
            0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.15 * std::sin(2 * std::numbers::pi * 660 * t);
        const double r =
            0.3 * std::sin(2 * std::numbers::pi * 550 * t) + 0.15 * std::sin(2 * std::numbers::pi * 330 * t);
        block.push_back(static_cast<int16_t>(std::lrint((l + noise(random)) * 32767)));
        block.push_back(static_cast<int16_t>(std::lrint((r + noise(random)) * 32767)));
        if (block.size() >= 65536) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 2));
            block.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
}

std::string q(const fs::path& p) {
    return "'" + p.string() + "'";
}

} // namespace

int main() {
    const fs::path programFolder = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string prx = (programFolder / "hub.prx").string();
    if (!fs::exists(prx)) {
        std::fprintf(stderr, "hub.prx is missing beside the program\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("audio_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "ours");
    fs::create_directories(dir / "ffmpeg");
    const fs::path source = dir / "item.wav";
    writeSource(source.string(), 240);

    AudioFormat download;
    download.FormatType(aftWMA);
    download.ProfileFile(prx);
    download.WMAProfileNumber(2);
    AudioFormat upload;
    upload.FormatType(aftWMA);
    upload.ProfileFile(prx);
    upload.WMAProfileNumber(8);
    const double intro = 15, extro = 220;

    // Download: one pass over the source writing three files.
    cAudioCompress compressor;
    compressor.WMAPrxFile = prx;
    auto start = std::chrono::steady_clock::now();
    const bool ok =
        compressor.CompressFile(source.string(), (dir / "ours/item.wma").string(), 2, true, intro, extro);
    const double oursCompress = seconds(start);
    const std::string kbits = std::to_string(download.BitRate()) + "k";
    start = std::chrono::steady_clock::now();
    const bool ffOk =
        run("ffmpeg -v error -nostdin -y -i " + q(source) + " -c:a wmav2 -b:a " + kbits + " " +
            q(dir / "ffmpeg/item.wma") + " -t " + std::to_string(intro + 20) + " -c:a wmav2 -b:a " + kbits +
            " " + q(dir / "ffmpeg/item_intro.wma") + " -ss " + std::to_string(extro - 20) +
            " -c:a wmav2 -b:a " + kbits + " " + q(dir / "ffmpeg/item_extro.wma"));
    const double ffCompress = seconds(start);

    // Upload: normalised to 75 % into the upload format; the ffmpeg command measures the peak, then converts.
    cCopyAudioFileNCT copier;
    copier.Normalise(true);
    copier.NormalisePercentage(75);
    auto format = upload.Clone();
    float from = -1, to = -1;
    start = std::chrono::steady_clock::now();
    const int32_t code =
        copier.CopyAudioFile(source.string(), (dir / "ours/upload.wma").string(), format, from, to, false);
    const double oursUpload = seconds(start);
    start = std::chrono::steady_clock::now();
    const std::string probe = "ffmpeg -v info -nostdin -i " + q(source) +
                              " -af volumedetect -f null - 2>&1 | "
                              "sed -n 's/.*max_volume: \\(.*\\) dB/\\1/p'";
    std::string peakDb;
    if (FILE* p = popen(probe.c_str(), "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, p)) {
            peakDb = line;
        }
        pclose(p);
    }
    const double gainDb = 20 * std::log10(0.75) - std::atof(peakDb.c_str());
    const bool ffUpload =
        run("ffmpeg -v error -nostdin -y -i " + q(source) + " -af volume=" + std::to_string(gainDb) +
            "dB -c:a wmav2 -b:a " + std::to_string(upload.BitRate()) + "k " + q(dir / "ffmpeg/upload.wma"));
    const double ffUploadTime = seconds(start);

    std::printf("4-minute 44.1 kHz stereo WAV\n");
    std::printf("download (whole + intro + extro, profile 2): ours %.3f s, ffmpeg %.3f s, ratio %.2f%s\n",
                oursCompress, ffCompress, oursCompress / ffCompress, ok && ffOk ? "" : "  (a run failed)");
    std::printf("upload (normalised to 75 %%, profile 8):      ours %.3f s, ffmpeg %.3f s, ratio %.2f%s\n",
                oursUpload, ffUploadTime, oursUpload / ffUploadTime,
                code == 0 && ffUpload ? "" : "  (a run failed)");
    fs::remove_all(dir);
    return ok && ffOk && code == 0 && ffUpload ? 0 : 1;
}
