// Pages of 100 log items on a served station with a week of log, side by side with their peers in one run:
// 1. the page's reply text in process, made by the server's own code for the request (the station
//    database's look-ups in one read transaction and the escaped reply) against one SQLite
//    "SELECT ... LIMIT 100" of the same rows on a connection of its own (goal: at most 5 times);
// 2. the "HUBC_GETLOGSECTION" round trip over a real socket against a plain loopback server that answers the
//    same request line with a reply line of the same size.
// Checked once a run, and failing the program on a mismatch: the page's items are the SELECT's rows; the
// reply over the socket is the text made in process; the plain reply has the size of ours.
// Usage: log_bench [rounds]
#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "server/protocol/cNetServerCmdChannel.h"
#include "tests/support/ChannelFixture.h"

#include "bench/BenchRatio.h"
#include "bench/Loopback.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/utility/AnsiText.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client that never sleeps: it runs the server's event loop while it waits, so a round trip is the server's
// work and the loopback, not a polling interval.
class TightClient {
public:
    explicit TightClient(uint16_t port) : m_fd(bench::connectToLoopback(port)) {}
    ~TightClient() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool ok() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    void send(const std::string& word, const std::string& params, const std::string& msgid) {
        std::string line = GeneralUtility.AddParameter(word, "msgid", msgid, "=", true, " ");
        line = GeneralUtility.AddParameter(line, "params", params, "=", true, " ");
        const std::string bytes = AnsiText::fromUtf8(line) + "\r\n";
        ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    std::optional<ProtocolClient::Reply> readReply(double timeoutSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (std::chrono::steady_clock::now() < end) {
            const size_t eol = m_buffer.find("\r\n");
            if (eol != std::string::npos) {
                m_lastLine = m_buffer.substr(0, eol);
                const std::string line = AnsiText::toUtf8(m_lastLine);
                m_buffer.erase(0, eol + 2);
                return ProtocolClient::parse(line);
            }
            QCoreApplication::processEvents();
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                m_buffer.append(buf, static_cast<size_t>(n));
            } else if (n == 0) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The bytes of the last line read, as they came.
    const std::string& lastLine() const { return m_lastLine; }

private:
    int m_fd = -1;
    std::string m_buffer;
    std::string m_lastLine;
};

} // namespace

int main(int argc, char** argv) {
    // As the server program's start does.
    KeepFreedHeap();
    const int rounds = bench::roundsArgument(argc, argv, 300);
    constexpr int kPage = 100;

    DemoStationOptions options = FixtureStation::smallOptions();
    options.hoursBefore = 84;
    options.hoursAfter = 83;
    const auto buildStart = std::chrono::steady_clock::now();
    ChannelFixture f(options);
    {
        // Selecting the database opens it for the log requests; the tight client then logs in on its own.
        ProtocolClient client;
        if (!f.connectLoginSelect(client)) {
            std::fprintf(stderr, "the station was not served\n");
            return 1;
        }
        client.close();
        ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, 1000);
    }
    TightClient client(f.port);
    client.readReply(5);
    std::string login = GeneralUtility.AddParameter("", "username", f.station.loginName(), "=", true, " ");
    login = GeneralUtility.AddParameter(login, "password", f.passwordDigest(), "=", true, " ");
    client.send("HUBC_LOGIN", login, "1");
    const auto loggedIn = client.readReply(5);
    if (!client.ok() || !loggedIn || loggedIn->word != "HUBS_LOGGEDIN" || !gStationDatabase->isOpen()) {
        std::fprintf(stderr, "the tight client was not served\n");
        return 1;
    }
    std::vector<Date> refs;
    for (auto x = gStationDatabase->FirstItem(0, true); x;
         x = gStationDatabase->NextItem(x->Reference, true)) {
        refs.push_back(x->Reference);
    }
    std::printf("station: %zu log items in %d hours (built and served in %.1f s)\n", refs.size(),
                options.hoursBefore + options.hoursAfter + 1,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count());

    std::mt19937 random(42);
    // Pages that are full: the start leaves 100 items to the end of the log. One start a round, drawn before
    // the timing: in a round both sides read the same page, which begins one item before the start.
    std::uniform_int_distribution<size_t> pick(1, refs.size() - kPage - 1);
    const auto drawStarts = [&] {
        std::vector<size_t> starts;
        for (int i = 0; i < rounds; ++i) {
            starts.push_back(pick(random));
        }
        return starts;
    };
    const auto pageParams = [&](Date start) {
        std::string params =
            GeneralUtility.AddParameter("", "numitems", std::to_string(kPage), "=", true, " ");
        params = GeneralUtility.AddParameter(params, "startref", GeneralUtility.DateToText(start), "=", true, " ");
        return GeneralUtility.AddParameter(params, "op", "", "=", true, " ");
    };
    const auto replyLine = [](const std::string& msgid, const std::string& params) {
        return AnsiText::fromUtf8("HUBS_NEWLOGSECTION messageid=\"" + msgid + "\" params=\"" + params + "\"");
    };

    // 1. In process.
    PlayoutDatabase peerDb(f.station.station().databasePath, false);
    const std::string columns =
        "Reference, ItemType, Flags, Status, StartSeconds, Length, Title, Artist, HDRef, Mode, Contact";
    const auto select = [&](Date first, const std::function<void(PlayoutStatement&)>& row) {
        auto stmt = peerDb.prepare("SELECT " + columns +
                                   " FROM LogItems WHERE Reference >= ?1 ORDER BY Reference LIMIT 100");
        stmt.bind(1, first);
        while (stmt.step()) {
            row(stmt);
        }
    };
    const cNetServerCmdChannel& channel = *f.channel;
    {
        // Both sides read the same items: the references of the reply's items are the SELECT's.
        const size_t at = pick(random);
        const std::string text = channel.logSectionParams(pageParams(refs[at]));
        const auto reply = ProtocolClient::parse(AnsiText::toUtf8(replyLine("1", text)));
        std::vector<Date> ours;
        for (int i = 1; i <= kPage; ++i) {
            const auto item = gStationDatabase->ParseItem(reply.value("item" + std::to_string(i)));
            ours.push_back(item ? item->Reference : -1);
        }
        std::vector<Date> peer;
        select(refs[at - 1], [&](PlayoutStatement& stmt) { peer.push_back(stmt.real(0)); });
        if (!bench::check(reply.value("count") == std::to_string(kPage) && ours == peer,
                          "the page's items are the rows of the SELECT")) {
            return 1;
        }
    }
    std::vector<std::string> pageRequests;
    std::vector<Date> pageFirsts;
    for (const size_t at : drawStarts()) {
        pageRequests.push_back(pageParams(refs[at]));
        pageFirsts.push_back(refs[at - 1]);
    }
    size_t oursRound = 0;
    size_t peerRound = 0;
    auto inProcess = bench::pairTimed(
        rounds,
        [&] {
            const std::string& request = pageRequests[oursRound++];
            return bench::secondsOf([&] {
                const std::string line = replyLine("1", channel.logSectionParams(request)) + "\r\n";
                if (line.size() == 42) {
                    std::printf(" ");
                }
            });
        },
        [&] {
            const Date first = pageFirsts[peerRound++];
            return bench::secondsOf([&] {
                int64_t sum = 0;
                select(first, [&](PlayoutStatement& stmt) {
                    sum += stmt.integer(1) + stmt.integer(2) + stmt.integer(3) + stmt.integer(9);
                    sum += static_cast<int64_t>(stmt.real(0) + stmt.real(4) + stmt.real(5));
                    sum += static_cast<int64_t>(stmt.text(6).size() + stmt.text(7).size() + stmt.text(8).size() +
                                                stmt.text(10).size());
                });
                if (sum == 42) {
                    std::printf(" ");
                }
            });
        });
    bench::report("page of 100: the server's reply text", "one SELECT ... LIMIT 100", inProcess, "<= 5");

    // 2. Round trips: ours over the tight client, the peer a plain thread answering each line with a reply
    // line of the size of ours for the same page (the sizes made before the timing).
    std::vector<std::string> tripRequests;
    std::vector<std::string> plainReplies;
    for (const size_t at : drawStarts()) {
        tripRequests.push_back(pageParams(refs[at]));
        std::string reply = "HUBS_NEWLOGSECTION ";
        const size_t size = replyLine("2", channel.logSectionParams(tripRequests.back())).size();
        reply.resize(std::max(reply.size(), size), 'x');
        plainReplies.push_back(reply + "\r\n");
    }
    uint16_t plainPort = 0;
    const int listener = bench::listenOnLoopback(plainPort);
    std::thread echo([&] {
        const int c = ::accept(listener, nullptr, nullptr);
        std::string buffer;
        char buf[65536];
        ssize_t n;
        size_t answered = 0;
        while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) {
            buffer.append(buf, static_cast<size_t>(n));
            size_t eol;
            while ((eol = buffer.find("\r\n")) != std::string::npos && answered < plainReplies.size()) {
                buffer.erase(0, eol + 2);
                const std::string& reply = plainReplies[answered++];
                const char* p = reply.data();
                size_t left = reply.size();
                while (left > 0) {
                    const ssize_t w = ::send(c, p, left, MSG_NOSIGNAL);
                    if (w <= 0) {
                        break;
                    }
                    p += w;
                    left -= static_cast<size_t>(w);
                }
            }
        }
        ::close(c);
    });
    TightClient plain(plainPort);
    int failed = 0;
    std::string oursLine;
    std::string peerLine;
    oursRound = 0;
    peerRound = 0;
    auto trips = bench::pairTimed(
        rounds,
        [&] {
            const std::string& params = tripRequests[oursRound++];
            const auto t0 = std::chrono::steady_clock::now();
            client.send("HUBC_GETLOGSECTION", params, "2");
            const auto reply = client.readReply(10);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (!reply || reply->value("count") != std::to_string(kPage)) {
                ++failed;
            } else if (oursLine.empty()) {
                oursLine = client.lastLine();
                const std::string expected = replyLine("2", channel.logSectionParams(params));
                bench::check(oursLine == expected, "the reply over the socket is the text made in process");
            }
            return s;
        },
        [&] {
            const std::string& params = tripRequests[peerRound++];
            const auto t0 = std::chrono::steady_clock::now();
            plain.send("HUBC_GETLOGSECTION", params, "2");
            const auto reply = plain.readReply(10);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (!reply) {
                ++failed;
            } else if (peerLine.empty()) {
                peerLine = plain.lastLine();
            }
            return s;
        });
    bench::check(!oursLine.empty() && oursLine.size() == peerLine.size(),
                 "the plain reply has the size of ours");
    bench::report("HUBC_GETLOGSECTION round trip", "plain loopback reply, same size", trips);
    const bench::Summary ours = bench::summarise(trips.ours);
    std::printf("round trip of ours: min %.3f ms, median %.3f ms, max %.3f ms; reply %zu bytes\n", ours.min * 1e3,
                ours.median * 1e3, ours.max * 1e3, oursLine.size() + 2);
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    plain.close();
    echo.join();
    if (failed) {
        std::fprintf(stderr, "%d round trips failed\n", failed);
        return 1;
    }
    return bench::exitCode();
}
