// Round trips of HUBC_GETCURRENTHOUR on loopback: a client thread sends each request after the previous
// reply, while the server runs on the main thread's event loop as in the program. Its peer: a minimal Qt line
// echo on the same event loop (a QTcpServer whose socket answers each line it reads with a line of the same
// size as the server's reply); the two alternate in rounds of 1000 requests. Checked once a run: every
// request of ours was answered with the hour's reply to its message id, and the echo's lines are that reply;
// a mismatch fails the program.
// Usage: channel_bench [rounds]
#include "bench/BenchRatio.h"
#include "platform/utility/cGeneralUtility.h"
#include "tests/support/ChannelFixture.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class LineSocket {
public:
    explicit LineSocket(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~LineSocket() { ::close(m_fd); }
    void send(const std::string& line) {
        const std::string bytes = line + "\r\n";
        (void)!::write(m_fd, bytes.data(), bytes.size());
    }
    std::string readLine() {
        while (true) {
            const auto pos = m_buffer.find("\r\n");
            if (pos != std::string::npos) {
                std::string line = m_buffer.substr(0, pos);
                m_buffer.erase(0, pos + 2);
                return line;
            }
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                return {};
            }
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int m_fd;
    std::string m_buffer;
};

// The peer: answers every line with the reply, on the event loop of the thread that made it.
class QtLineEcho {
public:
    // Listens on 127.0.0.1; the port.
    uint16_t listen(const std::string& reply) {
        m_reply = QByteArray::fromStdString(reply);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    while (socket->canReadLine()) {
                        socket->readLine();
                        socket->write(m_reply);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
        return m_server.serverPort();
    }

private:
    QTcpServer m_server;
    QByteArray m_reply;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 10, 2);
    constexpr int kRequests = 1000;
    ChannelFixture fixture;
    QtLineEcho echo;
    bench::Paired paired;
    // Each request's round trip on each side, room made before the timing.
    std::vector<double> oursMicros;
    std::vector<double> peerMicros;
    oursMicros.reserve(static_cast<size_t>(rounds) * kRequests);
    peerMicros.reserve(static_cast<size_t>(rounds) * kRequests);

    std::vector<std::string> oursLines;
    std::vector<std::string> peerLines;
    std::string echoed;
    std::thread client([&] {
        LineSocket socket(fixture.port);
        socket.readLine();
        std::string login = GeneralUtility.AddParameter("", "username", fixture.station.loginName(), "=", true, " ");
        login = GeneralUtility.AddParameter(login, "password", fixture.passwordDigest(), "=", true, " ");
        socket.send(GeneralUtility.AddParameter("HUBC_LOGIN", "params", login, "=", true, " "));
        socket.readLine();
        socket.send("HUBC_GETCURRENTHOUR msgid=\"0\"");
        const std::string reply = socket.readLine() + "\r\n";

        uint16_t port = 0;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { port = echo.listen(reply); }, Qt::BlockingQueuedConnection);
        {
            LineSocket peer(port);
            const auto trips = [&](LineSocket& s, std::vector<double>& micros,
                                   std::vector<std::string>* lines) {
                return bench::secondsOf([&] {
                    for (int i = 0; i < kRequests; ++i) {
                        const auto t0 = std::chrono::steady_clock::now();
                        s.send("HUBC_GETCURRENTHOUR msgid=\"" + std::to_string(i) + "\"");
                        std::string line = s.readLine();
                        if (lines) {
                            lines->push_back(std::move(line));
                        }
                        micros.push_back(
                            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                                .count());
                    }
                });
            };
            // The first round of each side keeps its lines for the check.
            paired = bench::pairTimed(
                rounds, [&] { return trips(socket, oursMicros, oursLines.empty() ? &oursLines : nullptr); },
                [&] { return trips(peer, peerMicros, peerLines.empty() ? &peerLines : nullptr); });
            echoed = reply.substr(0, reply.size() - 2);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    client.join();

    const auto hourReply = ProtocolClient::parse(echoed);
    bool answered = oursLines.size() == kRequests && hourReply.word.rfind("HUBS_", 0) == 0;
    for (size_t i = 0; answered && i < oursLines.size(); ++i) {
        const auto reply = ProtocolClient::parse(oursLines[i]);
        answered = reply.word == hourReply.word && reply.messageId == std::to_string(i);
    }
    bench::check(answered, "every request was answered with the hour's reply to its message id");
    const bool echoedAll = std::all_of(peerLines.begin(), peerLines.end(),
                                       [&](const std::string& line) { return line == echoed; });
    bench::check(peerLines.size() == kRequests && echoedAll, "the echo's lines are the server's reply");
    bench::report("HUBC_GETCURRENTHOUR x 1000", "minimal Qt line echo", paired);
    const auto perRequest = [](const char* side, std::vector<double> micros) {
        std::sort(micros.begin(), micros.end());
        std::printf("%s per request: median %.1f us, 99th percentile %.1f us\n", side,
                    bench::summarise(micros).median, micros[micros.size() * 99 / 100]);
    };
    perRequest("ours", oursMicros);
    perRequest("peer", peerMicros);
    return bench::exitCode();
}
