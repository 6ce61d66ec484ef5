// Round trips of "HUBC_GETLOGSECTION" pages of 100 items over a real socket, on a served station with a week
// of log: median and 90th percentile round trip, and items per second.
#include "ChannelFixture.h"
#include "LogItem.h"
#include "PlayoutGlobals.h"
#include "StationDatabase.h"
#include "cGeneralUtility.h"

#include "AnsiText.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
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
    explicit TightClient(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~TightClient() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool ok() const { return m_fd >= 0; }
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
                const std::string line = AnsiText::toUtf8(m_buffer.substr(0, eol));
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

private:
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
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
        for (int i = 0; i < 200 && f.channel->Connected(); ++i) {
            ProtocolClient::pump(5);
        }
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
    // Pages that are full: the start leaves 100 items to the end of the log.
    std::uniform_int_distribution<size_t> pick(1, refs.size() - kPage - 1);
    std::vector<double> trips;
    long items = 0;
    const auto all = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::string params =
            GeneralUtility.AddParameter("", "numitems", std::to_string(kPage), "=", true, " ");
        params = GeneralUtility.AddParameter(params, "startref",
                                             GeneralUtility.DateToText(refs[pick(random)]), "=", true, " ");
        params = GeneralUtility.AddParameter(params, "op", "", "=", true, " ");
        const auto start = std::chrono::steady_clock::now();
        client.send("HUBC_GETLOGSECTION", params, std::to_string(i));
        const auto reply = client.readReply(10);
        trips.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!reply || reply->value("count") != std::to_string(kPage)) {
            std::fprintf(stderr, "round %d: no full page\n", i);
            return 1;
        }
        items += kPage;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - all).count();
    std::sort(trips.begin(), trips.end());
    std::printf("HUBC_GETLOGSECTION of %d items, %d rounds: median %.2f ms, p90 %.2f ms, min %.2f ms\n",
                kPage, rounds, trips[trips.size() / 2], trips[trips.size() * 9 / 10], trips.front());
    std::printf("items per second: %.0f (at the median round trip %.0f)\n", items / total,
                kPage / (trips[trips.size() / 2] / 1000.0));
    return 0;
}
