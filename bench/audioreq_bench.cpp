// The server's side of an audio download, measured end to end over real loopback sockets:
// 1. the time from "HUBC_GETAUDIO" to "HUBS_AUDIOREADY" for an uncached 4-minute item (compression of the
//    whole item and its two parts into the download format; its peer is audio_bench's ffmpeg run);
// 2. a 100 MB cache file fetched from the data port, against a plain loopback TCP copy of the same bytes (64 KiB
//    reads, one blocking send each) in the same run, the two alternating round by round; the ratio is of
//    times, data port / plain copy (goal: at most 1, that is at least the copy's throughput, also while the
//    machine is loaded). Beside them, as the limit of a sender on this machine (no goal): the same file sent
//    by sendfile. All three are read by the same reader; once a run each side's bytes are compared with the
//    file, and a mismatch fails the program.
// Usage: audioreq_bench [rounds]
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
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

int connectTo(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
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

// Sends the file on a connected socket and closes it.
using Sender = void (*)(int socket, const std::string& file);

// Read in 64 KiB blocks and written to a blocking socket.
void sendBlocks(int c, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 16);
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

// The kernel copies the file to the socket, no byte passes through the program.
void sendByKernel(int c, const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        off_t offset = 0;
        ssize_t sent = 1;
        while (offset < st.st_size && sent > 0) {
            sent = ::sendfile(c, fd, &offset, static_cast<size_t>(st.st_size - offset));
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::close(c);
}

// The same file sent by a plain program over loopback to the same reader; the seconds from the connection
// to the last byte read.
double copySeconds(Sender send, const std::string& file, int64_t& received,
                   const std::string* expected = nullptr, bool* same = nullptr) {
    uint16_t port = 0;
    const int listener = bench::listenOnLoopback(port);
    const auto start = Clock::now();
    std::thread sender([&] { send(::accept(listener, nullptr, nullptr), file); });
    const int s = connectTo(port);
    received = drain(s, expected, same);
    const double seconds = since(start);
    sender.join();
    ::close(s);
    ::close(listener);
    return seconds;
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
    auto item = std::make_shared<HDItem>();
    item->Title = "Bench";
    item->Length = 240;
    item->Intro = 12;
    item->Extro = 220;
    gPlayoutAudio->SaveHDItem("700", item, 1, true, false);
    const std::string audio = gPlayoutAudio->AudioFilePath("700", 0);
    writeDemoAudio(audio, 240, 44100, 2, 3);

    // 1. GETAUDIO to AUDIOREADY for the uncached 4-minute item.
    const std::string request =
        list({{"reference", "700"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}});
    const auto start = Clock::now();
    client.send("HUBC_GETAUDIO", request, "1");
    const auto ready = client.readReply(600000);
    const double prepareSeconds = since(start);
    if (!ready || ready->word != "HUBS_AUDIOREADY") {
        std::fprintf(stderr, "no HUBS_AUDIOREADY\n");
        return 1;
    }
    std::printf("GETAUDIO to AUDIOREADY, uncached 4-minute item: %.2f s\n", prepareSeconds);

    // 2. A 100 MB cache file: put in place of the whole item's conversion, with the item's times.
    const std::string cache = f.settings->CacheFolder + "/" + FileUtility.FileTitleOf(audio) + ".wma";
    {
        std::ofstream out(cache, std::ios::binary | std::ios::trunc);
        std::mt19937 random(1);
        std::vector<uint32_t> block(1 << 18);
        for (int i = 0; i < 100; ++i) {
            for (auto& v : block) {
                v = random();
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 4));
        }
    }
    tyFileTimes times;
    FileUtility.GetFileTimes(audio, times);
    bool ok = false;
    FileUtility.SetFileTimes(cache, times, ok);
    const int64_t size = static_cast<int64_t>(FileUtility.FileLength(cache));

    // The data port's answer: its header, then the file.
    std::string file;
    {
        std::ifstream in(cache, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string header = "PUT700" + std::string(1, '\0');
    const std::string portBytes = header + file;

    int64_t hubBytes = 0;
    bool announced = true;
    // One download from the data port; the seconds from the connection to the last byte read.
    const auto download = [&](const std::string* expected, bool* same) {
        client.send("HUBC_GETAUDIO", request, "2");
        const auto again = client.readReply(60000);
        if (!again || again->value("filelength") != std::to_string(size)) {
            announced = false;
            return 0.0;
        }
        // The server's thread waits in its event loop as the plain peer's waits in recv: neither spins.
        QEventLoop serving;
        const auto from = Clock::now();
        std::thread fetcher([&] {
            const int s = connectTo(static_cast<uint16_t>(f.settings->DataPort));
            const std::string get = "GET700" + std::string(1, '\0');
            ::send(s, get.data(), get.size(), MSG_NOSIGNAL);
            hubBytes = drain(s, expected, same) - static_cast<int64_t>(header.size());
            ::close(s);
            QMetaObject::invokeMethod(&serving, &QEventLoop::quit, Qt::QueuedConnection);
        });
        serving.exec();
        const double seconds = since(from);
        fetcher.join();
        return seconds;
    };

    // Once a run, before the timing: every side delivers the file's bytes.
    {
        bool same = false;
        download(&portBytes, &same);
        if (!announced) {
            std::fprintf(stderr, "the cache file was not announced\n");
            return 1;
        }
        bench::check(same, "the data port's download is the file");
        int64_t received = 0;
        copySeconds(sendBlocks, cache, received, &file, &same);
        bench::check(same, "the plain copy is the file");
        copySeconds(sendByKernel, cache, received, &file, &same);
        bench::check(same, "the sendfile copy is the file");
        if (bench::exitCode() != 0) {
            return 1;
        }
    }

    // The three alternate round by round, the order turned each round.
    int64_t plainBytes = 0;
    int64_t kernelBytes = 0;
    bench::Paired paired;
    bench::Paired limit;
    for (int round = 0; round < rounds; ++round) {
        double hub = 0;
        double plain = 0;
        double kernel = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0:
                hub = download(nullptr, nullptr);
                break;
            case 1:
                plain = copySeconds(sendBlocks, cache, plainBytes);
                break;
            default:
                kernel = copySeconds(sendByKernel, cache, kernelBytes);
                break;
            }
        }
        paired.ours.push_back(hub);
        paired.peer.push_back(plain);
        paired.ratio.push_back(plain > 0 ? hub / plain : 0);
        limit.ours.push_back(hub);
        limit.peer.push_back(kernel);
        limit.ratio.push_back(kernel > 0 ? hub / kernel : 0);
    }
    if (!announced) {
        std::fprintf(stderr, "the cache file was not announced\n");
        return 1;
    }
    const double mb = static_cast<double>(size) / 1e6;
    const auto hub = bench::summarise(paired.ours);
    const auto plain = bench::summarise(paired.peer);
    const auto kernel = bench::summarise(limit.peer);
    std::printf("data port download %lld bytes: median %.3f s (%.0f MB/s); plain loopback copy %lld bytes: "
                "median %.3f s (%.0f MB/s); sendfile copy %lld bytes: median %.3f s (%.0f MB/s)\n",
                static_cast<long long>(hubBytes), hub.median, mb / hub.median,
                static_cast<long long>(plainBytes), plain.median, mb / plain.median,
                static_cast<long long>(kernelBytes), kernel.median, mb / kernel.median);
    bench::report("data port download, 100 MB", "plain loopback copy", paired, "<= 1 (the copy's throughput)", 1.0,
                  "s");
    const auto throughput = [](const bench::Paired& p) {
        std::vector<double> values;
        for (const double r : p.ratio) {
            values.push_back(r > 0 ? 1 / r : 0);
        }
        return bench::summarise(values);
    };
    const auto t = throughput(paired);
    std::printf("throughput, data port / plain copy: min %.2f median %.2f max %.2f (goal >= 1.00)\n", t.min,
                t.median, t.max);
    bench::report("data port download, 100 MB", "limit: sendfile copy", limit, {}, 1.0, "s");
    const auto l = throughput(limit);
    std::printf("throughput, data port / sendfile copy (the limit, no goal): min %.2f median %.2f max %.2f\n",
                l.min, l.median, l.max);
    return hubBytes == size && plainBytes == size && kernelBytes == size ? bench::exitCode() : 1;
}
