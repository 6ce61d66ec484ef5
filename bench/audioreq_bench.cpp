// The server's side of an audio download, measured end to end over real loopback sockets:
// 1. a 100 MB cache file fetched from the data port, against a plain loopback TCP copy of the same bytes in
// the
//    same run (goal: at least 70 % of the plain copy's throughput);
// 2. the time from "HUBC_GETAUDIO" to "HUBS_AUDIOREADY" for an uncached 4-minute item (compression of the
//    whole item and its two parts into the download format).
#include "ChannelFixture.h"
#include "DemoStation.h"
#include "HDItem.h"
#include "PlayoutAudio.h"
#include "PlayoutGlobals.h"
#include "cFileUtility.h"
#include "cGeneralUtility.h"
#include "cHUBServerSettings.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// Reads until the peer closes; the byte count.
int64_t drain(int s) {
    std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    ssize_t n;
    while ((n = ::recv(s, buffer.data(), buffer.size(), 0)) > 0) {
        total += n;
    }
    return total;
}

// The same file sent by a plain program: read in large blocks and written to a blocking socket.
double plainCopySeconds(const std::string& file, int64_t& received) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);
    const auto start = Clock::now();
    std::thread sender([&] {
        const int c = ::accept(listener, nullptr, nullptr);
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
    });
    const int s = connectTo(port);
    received = drain(s);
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
    auto start = Clock::now();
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

    // Each way five times, the median taken: loopback figures of single runs vary a lot.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> plainRuns;
    std::vector<double> hubRuns;
    int64_t plainBytes = 0;
    int64_t hubBytes = 0;
    for (int round = 0; round < 5; ++round) {
        plainRuns.push_back(plainCopySeconds(cache, plainBytes));

        client.send("HUBC_GETAUDIO", request, "2");
        const auto again = client.readReply(60000);
        if (!again || again->value("filelength") != std::to_string(size)) {
            std::fprintf(stderr, "the cache file was not announced\n");
            return 1;
        }
        std::atomic<bool> done = false;
        start = Clock::now();
        std::thread fetcher([&] {
            const int s = connectTo(static_cast<uint16_t>(f.settings->DataPort));
            const std::string header = "GET700" + std::string(1, '\0');
            ::send(s, header.data(), header.size(), MSG_NOSIGNAL);
            hubBytes = drain(s) - static_cast<int64_t>(header.size());
            ::close(s);
            done = true;
        });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        hubRuns.push_back(since(start));
        fetcher.join();
    }
    const double plainSeconds = median(plainRuns);
    const double hubSeconds = median(hubRuns);

    const double mb = static_cast<double>(size) / 1e6;
    std::printf("plain loopback copy: %lld bytes, median %.3f s (%.0f MB/s)\n",
                static_cast<long long>(plainBytes), plainSeconds, mb / plainSeconds);
    std::printf("data port download:  %lld bytes, median %.3f s (%.0f MB/s)\n",
                static_cast<long long>(hubBytes), hubSeconds, mb / hubSeconds);
    std::printf("throughput ratio (data port / plain): %.2f (goal >= 0.70)\n", plainSeconds / hubSeconds);
    return hubBytes == size && plainBytes == size ? 0 : 1;
}
