#include "tests/support/LoopbackConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

LoopbackConnection::LoopbackConnection(uint16_t port, const std::string& first, int timeoutMs)
    : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (m_fd >= 0 &&
        (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
         ::send(m_fd, first.data(), first.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(first.size()))) {
        ::close(m_fd);
        // Keeps the destructor from closing the same number a second time.
        m_fd = -1;
    }
}

LoopbackConnection::~LoopbackConnection() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}
