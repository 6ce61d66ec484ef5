// Wall time of the server's audio work against the ffmpeg command doing the same, on a 4-minute 44.1 kHz
// stereo WAV: the download compression (whole item, intro and extro parts in the default download format; and
// the whole item alone) and the upload conversion (WAV to the default upload format, normalised). Both sides
// run as whole processes (this program runs our side in a child of its own, so both pay a process start),
// alternating round by round; the ratio is ours / ffmpeg. Goal for the download with parts: at most 0.8.
// Checked once a run on the last round's files, failing the program on a mismatch: both sides' files last as
// long (the whole item within 0.1 s; the parts within 2 s, as ours cuts them at whole blocks of the format
// where ffmpeg cuts at the time) and both uploads peak at 75 % (within 1 dB).
// Usage: audio_bench [rounds]
#include "bench/BenchRatio.h"
#include "platform/audio/AudioFormat.h"
#include "server/audio/cAudioCompress.h"
#include "server/audio/cCopyAudioFileNCT.h"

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
    std::string quoted = "'";
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

// The first line a shell command prints.
std::string firstLine(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[128] = {};
        if (fgets(line, sizeof line, p)) {
            text = line;
        }
        pclose(p);
    }
    return text;
}

// Seconds of audio in the file, as ffprobe reads it; -1 when it cannot.
double duration(const fs::path& file) {
    const std::string text =
        firstLine("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q(file) + " 2>/dev/null");
    return text.empty() ? -1 : std::atof(text.c_str());
}

// The file's loudest sample in dB of full scale, as ffmpeg's volumedetect measures it.
double peakDb(const fs::path& file) {
    const std::string text = firstLine("ffmpeg -v info -nostdin -i " + q(file) +
                                       " -af volumedetect -f null - 2>&1 | "
                                       "sed -n 's/.*max_volume: \\(.*\\) dB/\\1/p'");
    return std::atof(text.c_str());
}

bool near(double a, double b, double tolerance) {
    return a >= 0 && b >= 0 && std::abs(a - b) <= tolerance;
}

} // namespace

// The child's work: our side of one measurement, run in a process of its own.
int child(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "--compress" && argc == 7) {
        cAudioCompress compressor;
        compressor.WMAPrxFile = argv[4];
        const bool parts = std::string(argv[5]) != "-";
        return compressor.CompressFile(argv[2], argv[3], 2, parts, parts ? std::atof(argv[5]) : 0,
                                       parts ? std::atof(argv[6]) : 0)
                   ? 0
                   : 1;
    }
    if (mode == "--upload" && argc == 5) {
        AudioFormat upload;
        upload.FormatType(aftWMA);
        upload.ProfileFile(argv[4]);
        upload.WMAProfileNumber(8);
        cCopyAudioFileNCT copier;
        copier.Normalise(true);
        copier.NormalisePercentage(75);
        auto format = upload.Clone();
        float from = -1, to = -1;
        return copier.CopyAudioFile(argv[2], argv[3], format, from, to, false) == 0 ? 0 : 1;
    }
    return 2;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
        return child(argc, argv);
    }
    const int rounds = bench::roundsArgument(argc, argv, 5);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path programFolder = self.parent_path();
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
    const std::string kbits = std::to_string(download.BitRate()) + "k";
    bool ok = true;
    const auto timedRun = [&ok](const std::string& command) {
        const auto start = std::chrono::steady_clock::now();
        ok = run(command) && ok;
        return seconds(start);
    };

    std::printf("4-minute 44.1 kHz stereo WAV, %d rounds, both sides whole processes\n", rounds);
    // Download: one pass over the source writing three files.
    bench::report("download whole + intro + extro", "ffmpeg, one process, 3 outputs",
                  bench::pairTimed(
                      rounds,
                      [&] {
                          return timedRun(q(self) + " --compress " + q(source) + " " + q(dir / "ours/item.wma") +
                                          " " + q(prx) + " " + std::to_string(intro) + " " +
                                          std::to_string(extro));
                      },
                      [&] {
                          return timedRun("ffmpeg -v error -nostdin -y -i " + q(source) + " -c:a wmav2 -b:a " +
                                          kbits + " " + q(dir / "ffmpeg/item.wma") + " -t " +
                                          std::to_string(intro + 20) + " -c:a wmav2 -b:a " + kbits + " " +
                                          q(dir / "ffmpeg/item_intro.wma") + " -ss " + std::to_string(extro - 20) +
                                          " -c:a wmav2 -b:a " + kbits + " " + q(dir / "ffmpeg/item_extro.wma"));
                      }),
                  "<= 0.8", 1.0, "s");
    bench::report("download whole item alone", "ffmpeg, one output",
                  bench::pairTimed(
                      rounds,
                      [&] {
                          return timedRun(q(self) + " --compress " + q(source) + " " + q(dir / "ours/whole.wma") +
                                          " " + q(prx) + " - -");
                      },
                      [&] {
                          return timedRun("ffmpeg -v error -nostdin -y -i " + q(source) + " -c:a wmav2 -b:a " +
                                          kbits + " " + q(dir / "ffmpeg/whole.wma"));
                      }),
                  "", 1.0, "s");

    // Upload: normalised to 75 % into the upload format; the ffmpeg side measures the peak, then converts.
    bench::report("upload normalised to 75 %", "ffmpeg volumedetect + convert",
                  bench::pairTimed(
                      rounds,
                      [&] {
                          return timedRun(q(self) + " --upload " + q(source) + " " + q(dir / "ours/upload.wma") +
                                          " " + q(prx));
                      },
                      [&] {
                          const auto start = std::chrono::steady_clock::now();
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
                          ok = run("ffmpeg -v error -nostdin -y -i " + q(source) + " -af volume=" +
                                   std::to_string(gainDb) + "dB -c:a wmav2 -b:a " +
                                   std::to_string(upload.BitRate()) + "k " + q(dir / "ffmpeg/upload.wma")) &&
                               ok;
                          return seconds(start);
                      }),
                  "", 1.0, "s");
    if (ok) {
        const auto same = [&](const char* name, double tolerance) {
            const double a = duration(dir / "ours" / name);
            const double b = duration(dir / "ffmpeg" / name);
            std::printf("%s: ours %.2f s, ffmpeg %.2f s\n", name, a, b);
            return near(a, b, tolerance);
        };
        bench::check(same("item.wma", 0.1) && same("item_intro.wma", 2) && same("item_extro.wma", 2) &&
                         same("whole.wma", 0.1),
                     "both sides' downloads last as long");
        const double oursPeak = peakDb(dir / "ours/upload.wma");
        const double ffmpegPeak = peakDb(dir / "ffmpeg/upload.wma");
        std::printf("upload peak: ours %.2f dB, ffmpeg %.2f dB (75 %% is %.2f dB)\n", oursPeak, ffmpegPeak,
                    20 * std::log10(0.75));
        bench::check(same("upload.wma", 0.1) && std::abs(oursPeak - 20 * std::log10(0.75)) <= 1 &&
                         std::abs(ffmpegPeak - 20 * std::log10(0.75)) <= 1,
                     "both uploads last as long and peak at 75 %");
    }
    fs::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    return bench::exitCode();
}
