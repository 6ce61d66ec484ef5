// Round trips of HUBC_GETCURRENTHOUR on loopback: a client thread sends each request after the previous
// reply, while the server runs on the main thread's event loop as in the program.
#include "ChannelFixture.h"
#include "cGeneralUtility.h"

#include <QCoreApplication>
#include <QMetaObject>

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

} // namespace

int main() {
    constexpr int kRequests = 10000;
    ChannelFixture fixture;
    std::vector<double> micros;
    micros.reserve(kRequests);
    double seconds = 0;

    std::thread client([&] {
        LineSocket socket(fixture.port);
        socket.readLine();
        std::string login = GeneralUtility.AddParameter("", "username", fixture.station.loginName(), "=", true, " ");
        login = GeneralUtility.AddParameter(login, "password", fixture.passwordDigest(), "=", true, " ");
        socket.send(GeneralUtility.AddParameter("HUBC_LOGIN", "params", login, "=", true, " "));
        socket.readLine();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRequests; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            socket.send("HUBC_GETCURRENTHOUR msgid=\"" + std::to_string(i) + "\"");
            socket.readLine();
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    client.join();

    std::sort(micros.begin(), micros.end());
    std::printf("HUBC_GETCURRENTHOUR round trips: %d\n", kRequests);
    std::printf("median %.1f us, 99th percentile %.1f us, %.0f requests/s\n", micros[micros.size() / 2],
                micros[micros.size() * 99 / 100], kRequests / seconds);
    return 0;
}
