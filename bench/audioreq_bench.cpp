// The server's side of an audio download, measured end to end over real loopback sockets:
// 1. the time from "HUBC_GETAUDIO" to "HUBS_AUDIOREADY" for an uncached 4-minute item (compression of the
//    whole item and its two parts into the download format; its peer is audio_bench's ffmpeg run);
// 2. cache files of 64 KiB and 100 MB fetched from the data port, against a plain loopback TCP copy of the
//    same bytes (512 KiB reads, one blocking send each) in the same run, the two alternating round by round
//    (the order swapped every round). The 64 KiB fetch is the start-up cost of a transfer: beside the 100 MB
//    figures each side's throughput is printed with it taken off, so the fixed cost and the throughput are
//    read apart. The ratio is of times, data port / plain copy (goal for 100 MB: at most 1, that is at least
//    the copy's throughput). Both sides are timed by their reader from its connect to the last byte, the
//    sender already waiting (the server in its event loop, the copy's thread in accept); the HUBC_GETAUDIO a
//    client sends before each fetch is timed apart and printed.
// The peer is the strongest plain copy found on the machine this was tuned on: of reads of 64 KiB to 4 MiB
// (by ifstream and by read) and sendfile, 512 KiB and 1 MiB blocks led, within each other's noise, and at
// 100 MB sendfile was the slowest, so it is no limit here. Once a run each side's bytes are compared with the
// file, and a mismatch fails the program. Usage: audioreq_bench [rounds] (the 64 KiB fetch runs ten times as
// many)
#include "bench/BenchRatio.h"
#include "bench/Loopback.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/ChannelFixture.h"
#include "tools/demo/DemoStation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The plain copy's read size: the strongest of those tried (see above).
constexpr size_t kCopyBlock = 512 * 1024;

double since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Reads until the peer closes; the byte count. With `expected`, what came is compared with it: `same` is set
// when it is those bytes, no more and no fewer.
int64_t drain(int s, const std::string* expected = nullptr, bool* same = nullptr) {
    std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    bool equal = true;
    ssize_t n;
    while ((n = ::recv(s, buffer.data(), buffer.size(), 0)) > 0) {
        if (expected) {
            const auto at = static_cast<size_t>(total);
            equal = equal && at + static_cast<size_t>(n) <= expected->size() &&
                    std::memcmp(buffer.data(), expected->data() + at, static_cast<size_t>(n)) == 0;
        }
        total += n;
    }
    if (same) {
        *same = equal && expected && static_cast<size_t>(total) == expected->size();
    }
    return total;
}

// Sends the file in kCopyBlock reads, each written to the blocking socket, and closes it.
void sendBlocks(int c, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(kCopyBlock);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const char* p = block.data();
        auto left = static_cast<size_t>(in.gcount());
        while (left > 0) {
            const ssize_t n = ::send(c, p, left, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    ::close(c);
}

// The same file sent by a plain program over loopback to the same reader; the seconds from the connection
// to the last byte read.
double copySeconds(const std::string& file, int64_t& received, const std::string* expected = nullptr,
                   bool* same = nullptr) {
    uint16_t port = 0;
    const int listener = bench::listenOnLoopback(port);
    std::latch accepting(1);
    std::thread sender([&] {
        accepting.count_down();
        sendBlocks(::accept(listener, nullptr, nullptr), file);
    });
    accepting.wait();
    const auto start = Clock::now();
    const int s = bench::connectToLoopback(port);
    received = drain(s, expected, same);
    const double seconds = since(start);
    sender.join();
    ::close(s);
    ::close(listener);
    return seconds;
}

// `bytes` of seeded noise, where a cache file stands.
void writeNoise(const std::string& path, size_t bytes, uint32_t seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937 random(seed);
    std::vector<uint32_t> block(1 << 18);
    for (size_t done = 0; done < bytes;) {
        for (auto& v : block) {
            v = random();
        }
        const size_t n = std::min(bytes - done, block.size() * 4);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string list(std::initializer_list<std::pair<const char*, std::string>> items) {
    std::string text;
    for (const auto& [key, value] : items) {
        text = GeneralUtility.AddParameter(text, key, value, "=", true, " ");
    }
    return text;
}

uint16_t freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 11;
    QCoreApplication app(argc, argv);
    ChannelFixture f;
    f.settings->DataPort = freePort();
    ProtocolClient client;
    if (!f.connectLoginSelect(client)) {
        std::fprintf(stderr, "the fixture station did not answer\n");
        return 1;
    }
    const auto saveItem = [](const std::string& ref, int seconds, int rate, uint32_t seed) {
        auto item = std::make_shared<HDItem>();
        item->Title = "Bench " + ref;
        item->Length = static_cast<float>(seconds);
        item->Intro = 12;
        item->Extro = static_cast<float>(seconds - 20);
        gPlayoutAudio->SaveHDItem(ref, item, 1, true, false);
        const std::string audio = gPlayoutAudio->AudioFilePath(ref, 0);
        writeDemoAudio(audio, seconds, rate, 2, seed);
        return audio;
    };
    const auto requestFor = [](const std::string& ref) {
        return list({{"reference", ref}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}});
    };

    // 1. GETAUDIO to AUDIOREADY for the uncached 4-minute item.
    const std::string largeAudio = saveItem("700", 240, 44100, 3);
    const auto start = Clock::now();
    client.send("HUBC_GETAUDIO", requestFor("700"), "1");
    const auto ready = client.readReply(600000);
    const double prepareSeconds = since(start);
    if (!ready || ready->word != "HUBS_AUDIOREADY") {
        std::fprintf(stderr, "no HUBS_AUDIOREADY\n");
        return 1;
    }
    std::printf("GETAUDIO to AUDIOREADY, uncached 4-minute item: %.2f s\n", prepareSeconds);

    // 2. Cache files of 64 KiB and 100 MB: each put in place of its item's whole conversion (the small item's
    // made first), with the item's times.
    const std::string smallAudio = saveItem("701", 30, 22050, 4);
    client.send("HUBC_GETAUDIO", requestFor("701"), "1");
    const auto smallReady = client.readReply(600000);
    if (!smallReady || smallReady->word != "HUBS_AUDIOREADY") {
        std::fprintf(stderr, "no HUBS_AUDIOREADY for the small item\n");
        return 1;
    }
    struct Cached {
        std::string label;
        std::string ref;
        std::string path;
        std::string file;      // its bytes
        std::string portBytes; // the data port's answer: its header, then the file
        int64_t size = 0;
    };
    const auto cacheOf = [&](const std::string& label, const std::string& ref, const std::string& audio,
                             size_t bytes, uint32_t seed) {
        Cached c;
        c.label = label;
        c.ref = ref;
        c.path = f.settings->CacheFolder + "/" + FileUtility.FileTitleOf(audio) + ".wma";
        writeNoise(c.path, bytes, seed);
        tyFileTimes times;
        FileUtility.GetFileTimes(audio, times);
        bool ok = false;
        FileUtility.SetFileTimes(c.path, times, ok);
        c.size = static_cast<int64_t>(FileUtility.FileLength(c.path));
        c.file = contentsOf(c.path);
        c.portBytes = "PUT" + ref + std::string(1, '\0') + c.file;
        return c;
    };
    const Cached small = cacheOf("64 KiB", "701", smallAudio, 64 * 1024, 2);
    const Cached large = cacheOf("100 MB", "700", largeAudio, 100 * (1 << 20), 1);

    bool announced = true;
    std::vector<double> askSeconds;
    // One download from the data port after the client's GETAUDIO; the seconds from the reader's connect to
    // the last byte read.
    const auto download = [&](const Cached& c, int64_t& received, const std::string* expected, bool* same) {
        const auto asked = Clock::now();
        client.send("HUBC_GETAUDIO", requestFor(c.ref), "2");
        const auto again = client.readReply(60000);
        askSeconds.push_back(since(asked));
        if (!again || again->value("filelength") != std::to_string(c.size)) {
            announced = false;
            return 0.0;
        }
        // The server's thread waits in its event loop as the plain peer's waits in accept and recv: neither
        // spins. The reader connects only once that loop runs.
        QEventLoop serving;
        std::latch running(1);
        double seconds = 0;
        std::thread fetcher([&] {
            running.wait();
            const auto from = Clock::now();
            const int s = bench::connectToLoopback(static_cast<uint16_t>(f.settings->DataPort));
            const std::string get = "GET" + c.ref + std::string(1, '\0');
            ::send(s, get.data(), get.size(), MSG_NOSIGNAL);
            received = drain(s, expected, same) - static_cast<int64_t>(c.portBytes.size() - c.file.size());
            seconds = since(from);
            ::close(s);
            QMetaObject::invokeMethod(&serving, &QEventLoop::quit, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            &serving, [&] { running.count_down(); }, Qt::QueuedConnection);
        serving.exec();
        fetcher.join();
        return seconds;
    };

    // Once a run, before the timing: both sides deliver each file's bytes.
    for (const Cached* c : {&small, &large}) {
        bool same = false;
        int64_t received = 0;
        download(*c, received, &c->portBytes, &same);
        if (!announced) {
            std::fprintf(stderr, "the %s cache file was not announced\n", c->label.c_str());
            return 1;
        }
        bench::check(same, "the data port's " + c->label + " download is the file");
        copySeconds(c->path, received, &c->file, &same);
        bench::check(same, "the plain copy of " + c->label + " is the file");
    }
    if (bench::exitCode() != 0) {
        return 1;
    }
    askSeconds.clear();

    int64_t hubBytes[2] = {};
    int64_t plainBytes[2] = {};
    const bench::Paired startUp = bench::pairTimed(
        rounds * 10, [&] { return download(small, hubBytes[0], nullptr, nullptr); },
        [&] { return copySeconds(small.path, plainBytes[0]); });
    const bench::Paired paired = bench::pairTimed(
        rounds, [&] { return download(large, hubBytes[1], nullptr, nullptr); },
        [&] { return copySeconds(large.path, plainBytes[1]); });
    if (!announced) {
        std::fprintf(stderr, "a cache file was not announced\n");
        return 1;
    }
    const char* peer = "plain loopback copy, 512 KiB reads";
    bench::report("data port download, 64 KiB", peer, startUp, {}, 1e3, "ms");
    bench::report("data port download, 100 MB", peer, paired, "<= 1 (the copy's throughput)", 1.0, "s");

    // The fixed cost apart from the throughput: the 64 KiB fetch's median is taken as each side's start-up.
    const double mb = static_cast<double>(large.size) / 1e6;
    const auto hubSmall = bench::summarise(startUp.ours);
    const auto plainSmall = bench::summarise(startUp.peer);
    const auto hub = bench::summarise(paired.ours);
    const auto plain = bench::summarise(paired.peer);
    std::printf(
        "start-up of a transfer (the 64 KiB fetch, median): data port %.3f ms, plain copy %.3f ms, "
        "difference %.3f ms; the HUBC_GETAUDIO round trip before each fetch (not in these): median %.3f ms\n",
        hubSmall.median * 1e3, plainSmall.median * 1e3, (hubSmall.median - plainSmall.median) * 1e3,
        bench::summarise(askSeconds).median * 1e3);
    std::printf(
        "100 MB (%lld and %lld bytes): data port %.0f MB/s, plain copy %.0f MB/s; with the start-up taken "
        "off: data port %.0f MB/s, plain copy %.0f MB/s\n",
        static_cast<long long>(hubBytes[1]), static_cast<long long>(plainBytes[1]), mb / hub.median,
        mb / plain.median, mb / (hub.median - hubSmall.median), mb / (plain.median - plainSmall.median));
    std::vector<double> throughput;
    for (const double r : paired.ratio) {
        throughput.push_back(r > 0 ? 1 / r : 0);
    }
    const auto t = bench::summarise(throughput);
    std::printf("throughput, data port / plain copy: min %.2f median %.2f max %.2f (goal >= 1.00)\n", t.min,
                t.median, t.max);
    const bool allBytes = hubBytes[0] == small.size && plainBytes[0] == small.size &&
                          hubBytes[1] == large.size && plainBytes[1] == large.size;
    return allBytes ? bench::exitCode() : 1;
}
