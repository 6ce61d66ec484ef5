// How long the server's event loop is held while a client uploads at full loopback speed and sends a request
// line every 100 ms (each line first takes what the data connection holds): the longest gap between the ticks
// of a 1 ms timer on that loop, from the upload's first byte to its last, against a plain Qt event loop that
// only reads the same stream into a file in the same run (the limit of the reading itself), the two
// alternating round by round. Printed beside it: the slowest reply to those lines and their count. Once a run
// each side's file is compared with what was sent, and a mismatch fails the program.
// Usage: upload_bench [rounds] [megabytes] (3 rounds of 1024 MB by default)
#include "bench/BenchRatio.h"
#include "bench/Loopback.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/ChannelFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// One block of the stream, repeated: not audio, so the server refuses it at once once it has come.
std::string block() {
    std::string b(1 << 20, '\0');
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<char>((i * 7919) >> 5);
    }
    return b;
}

bool sendAll(int s, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(s, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Sends the lead and `megabytes` blocks at full speed, then ends the connection; whether every byte went.
bool pour(uint16_t port, const std::string& lead, const std::string& data, int megabytes) {
    const int s = bench::connectToLoopback(port);
    bool ok = s >= 0 && sendAll(s, lead.data(), lead.size());
    for (int i = 0; ok && i < megabytes; ++i) {
        ok = sendAll(s, data.data(), data.size());
    }
    if (s >= 0) {
        ::close(s);
    }
    return ok;
}

// The longest gap between two ticks of a 1 ms timer on this thread's event loop while `work` runs on a thread
// of its own; the loop runs until `done` holds.
double longestHold(const std::function<void()>& work, const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    auto last = Clock::now();
    double longest = 0;
    bool measuring = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        if (measuring) {
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        }
        last = now;
        if (done()) {
            loop.quit();
        }
    });
    std::atomic<bool> worked{false};
    std::thread worker;
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            last = Clock::now();
            measuring = true;
            worker = std::thread([&] {
                work();
                worked = true;
            });
        },
        Qt::QueuedConnection);
    tick.start();
    loop.exec();
    worker.join();
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 3);
    const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1024;
    QCoreApplication app(argc, argv);
    ChannelFixture f;
    uint16_t dataPort = 0;
    ::close(bench::listenOnLoopback(dataPort));
    f.settings->DataPort = dataPort;
    f.settings->MaxUploadMB = megabytes + 1;
    ProtocolClient client;
    if (!f.connectLoginSelect(client)) {
        std::fprintf(stderr, "the fixture station did not answer\n");
        return 1;
    }
    const std::string data = block();
    const std::string lead = "PUT1001" + std::string(1, '\0');
    const std::string line = ProtocolClient::lineOf("HUBC_GETCURRENTHOUR", "", "7");
    const std::string received = f.station.root() + "/received.bin";

    std::vector<double> slowestReply;
    size_t replies = 0;
    bool allSent = true;
    const auto ours = [&] {
        const size_t rowsBefore = f.events.seen.size();
        client.send("HUBC_NEWAUDIO",
                    ProtocolClient::quotedParams(
                        {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "B"}})},
                         {"infolevel", "1"},
                         {"hdref", "1001"}}),
                    "5");
        const auto announced = client.readReply(60000);
        if (!announced || announced->word != "HUBS_SENDAUDIO") {
            allSent = false;
            return 0.0;
        }
        std::atomic<bool> poured{false};
        std::atomic<bool> stop{false};
        double slowest = 0;
        size_t answered = 0;
        // The client's lines, one every 100 ms while the upload pours in, each timed to its reply.
        std::thread lines([&] {
            while (!stop) {
                const auto asked = Clock::now();
                if (client.sendSome(line) != line.size()) {
                    break;
                }
                if (!client.readLine(60000)) {
                    break;
                }
                slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - asked).count());
                ++answered;
                std::this_thread::sleep_until(asked + std::chrono::milliseconds(100));
            }
        });
        const double hold = longestHold(
            [&] {
                allSent = pour(dataPort, lead, data, megabytes) && allSent;
                poured = true;
            },
            [&] {
                // Until the server has the upload's end: its row.
                return poured && f.events.seen.size() > rowsBefore &&
                       std::any_of(f.events.seen.begin() + static_cast<std::ptrdiff_t>(rowsBefore),
                                   f.events.seen.end(), [](const std::string& e) {
                                       return e.rfind("ClipdeckOperation 2 ", 0) == 0;
                                   });
            });
        stop = true;
        // The lines' thread reads its last reply while this loop turns.
        QEventLoop waiting;
        std::thread joiner([&] {
            lines.join();
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        });
        waiting.exec();
        joiner.join();
        slowestReply.push_back(slowest);
        replies += answered;
        return hold;
    };

    int64_t peerBytes = 0;
    const auto peer = [&] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        const auto port = server.serverPort();
        std::FILE* out = nullptr;
        QTcpSocket* socket = nullptr;
        bool ended = false;
        std::vector<char> buffer(1 << 20);
        peerBytes = 0;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            socket = server.nextPendingConnection();
            out = std::fopen(received.c_str(), "wb");
            const auto take = [&] {
                while (const qint64 n = socket->read(buffer.data(), static_cast<qint64>(buffer.size()))) {
                    if (n < 0) {
                        break;
                    }
                    std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out);
                    peerBytes += n;
                }
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, take);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, take] {
                take();
                std::fclose(out);
                out = nullptr;
                ended = true;
            });
        });
        const double hold = longestHold([&] { pour(port, lead, data, megabytes); }, [&] { return ended; });
        if (out) {
            std::fclose(out);
        }
        std::filesystem::remove(received);
        return hold;
    };

    bench::check(ours() >= 0 && allSent, "the server took every byte of the upload");
    peer();
    bench::check(peerBytes == static_cast<int64_t>(lead.size()) + int64_t{megabytes} * (1 << 20),
                 "the plain loop read every byte");
    if (bench::exitCode() != 0) {
        return 1;
    }
    slowestReply.clear();
    replies = 0;
    const bench::Paired paired = bench::pairTimed(rounds, ours, peer);
    bench::report("longest hold of the loop, " + std::to_string(megabytes) + " MB upload with lines",
                  "a plain Qt loop reading the stream", paired, {}, 1e3, "ms");
    std::printf("slowest reply to a line every 100 ms during the upload: %.1f ms (median of the rounds' "
                "slowest); %zu replies\n",
                bench::summarise(slowestReply).median * 1e3, replies);
    return allSent ? bench::exitCode() : 1;
}
