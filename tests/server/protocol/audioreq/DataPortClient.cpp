/*
 * Plays the client's side of the data port over plain IPv4 TCP sockets, and finds a local port for
 * a server to use. dataPortTransfer stays on the caller's thread and polls a non-blocking socket,
 * pumping the event loop between empty reads. downloadClosedEarly blocks in recv on a second
 * thread while the caller pumps. Each socket sits in an Fd, so early returns close it too.
 */
#include "tests/server/protocol/audioreq/DataPortClient.h"

#include "tests/support/ProtocolClient.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Closes the descriptor at the end of the scope; -1, which a failed socket() returns, is skipped.
// Keep it where it was made, since a copy would close the same descriptor again.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

DataPortResult dataPortTransfer(uint16_t port, const std::string& bytes, bool endAfterSending,
                                const std::string& from, int timeoutMs) {
    DataPortResult result;
    Fd s;
    s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    // The port in local is still 0, so the kernel picks one and only the address is fixed.
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        return result;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        return result;
    }
    result.connected = true;
    ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    // The time starts after the connect and covers sending and receiving together. When it runs
    // out, closedByServer stays false and the bytes received so far are returned.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t sent = 0;
    bool ended = false;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < end) {
        if (sent < bytes.size()) {
            // A send may take only part of the bytes, and sent marks where the next round goes on.
            // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that ends the
            // test program.
            const ssize_t n = ::send(s.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // After a hard send error the rest counts as sent, so the loop can still read what
                // the server sent before it closed.
                sent = bytes.size();
            }
        } else if (endAfterSending && !ended) {
            ::shutdown(s.fd, SHUT_WR);
            ended = true;
        }
        const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            result.received.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // A reset counts as a close by the server just as an orderly end does.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            result.closedByServer = true;
            break;
        }
        ProtocolClient::pump(2);
    }
    return result;
}

size_t downloadClosedEarly(uint16_t port, const std::string& ref, size_t bytes, int timeoutMs) {
    std::atomic<size_t> got{0};
    std::atomic<bool> done{false};
    {
        // The jthread joins at the end of this block, so the socket is closed and got is final
        // before the return.
        std::jthread reader([&] {
            Fd s;
            s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // A server that sends nothing cannot hold the reader past the time.
            timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            // The NUL is built as a one-character string because appending the literal "\0" would
            // add nothing.
            const std::string header = "GET" + ref + std::string(1, '\0');
            if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                ::send(s.fd, header.data(), header.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(header.size())) {
                char buffer[65536];
                while (got < bytes) {
                    const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        break;
                    }
                    got += static_cast<size_t>(n);
                }
            }
            done = true;
        });
        // The extra second lets a reader whose recv timed out set done first.
        ProtocolClient::pumpUntil([&] { return done.load(); }, timeoutMs + 1000);
    }
    return got;
}

uint16_t freeLocalPort() {
    // The server listens on the port only during a transfer, perhaps long after this: a port from the
    // kernel's ephemeral range could meanwhile be the local end of any test's outgoing connection. Below that
    // range, from a start that differs per process, only another listener can take it.
    const uint32_t start = static_cast<uint32_t>(::getpid()) * 7919u;
    for (uint32_t n = 0; n < 2000; ++n) {
        // With process id 1000, start is 7919000, so the first try is 19000, the next 19017, and
        // try 59 wraps round to 10003.
        const auto port = static_cast<uint16_t>(10000 + (start + n * 17) % 10000);
        Fd s;
        s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        // The probe socket closes on return, so the port is free again but not reserved.
        if (::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            return port;
        }
    }
    return 0;
}
