/*
 * Drives a non-blocking TCP socket from the thread that also runs the Qt event loop, so waits
 * alternate between trying the socket and pumping the loop for a moment. Received bytes go through
 * fill() into m_buffer, readLine() cuts lines off its front, and readReply() parses them. Requests
 * are built by lineOf() and written by sendRaw(). m_fd, m_buffer and m_eof describe one connection
 * and are reset together by close(), which connect() calls first.
 */
#include "tests/support/ProtocolClient.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cGeneralUtility.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero, so a deadline already passed never turns into a negative timeout. Fractions are
// dropped: 0.9 ms left also counts as 0.
int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

ProtocolClient::~ProtocolClient() {
    close();
}

void ProtocolClient::pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The body comes before the time check, so even pump(0) gives the loop one turn. Without an
    // application object this is a plain sleep.
    do {
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ::usleep(1000);
    } while (Clock::now() < end);
}

bool ProtocolClient::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (Clock::now() >= end) {
            return false;
        }
        pump(1);
    }
    return true;
}

bool ProtocolClient::connect(uint16_t port, int timeoutMs) {
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a non-blocking socket EINPROGRESS means the connection is still being made; the poll
    // below learns how that ends.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        close();
        return false;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, 5) > 0) {
            // Being writable only says the attempt is over. SO_ERROR tells whether it succeeded or
            // was, for instance, refused.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                close();
                return false;
            }
            // Let the server's loop see the connection request.
            pump(5);
            return true;
        }
        pump(1);
        if (remainingMs(end) == 0) {
            close();
            return false;
        }
    }
}

void ProtocolClient::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    // Unread bytes and the end mark of the old connection must not show up in the next one.
    m_buffer.clear();
    m_eof = false;
}

bool ProtocolClient::sendRaw(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && m_fd >= 0) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket's send buffer is full. Pumping lets a server on this thread read and make
            // room, after which the rest is sent from the offset reached.
            pump(1);
        } else {
            return false;
        }
    }
    pump(2);
    return sent == bytes.size();
}

size_t ProtocolClient::sendSome(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && m_fd >= 0) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A full buffer and a real error both stop here; the count returned does not tell them
        // apart.
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    return sent;
}

bool ProtocolClient::send(const std::string& word, const std::string& params, const std::string& msgid) {
    return sendRaw(lineOf(word, params, msgid));
}

std::string ProtocolClient::lineOf(const std::string& word, const std::string& params,
                                   const std::string& msgid) {
    std::string line = word;
    if (!msgid.empty()) {
        line = GeneralUtility.AddParameter(line, "msgid", msgid, "=", true, " ");
    }
    if (!params.empty()) {
        line = GeneralUtility.AddParameter(line, "params", params, "=", true, " ");
    }
    // The line is put together in UTF-8 and converted once as a whole, before the line end is
    // added.
    return AnsiText::fromUtf8(line) + "\r\n";
}

// Returns true as soon as one recv() adds bytes to m_buffer, which may be less than a line or
// several lines. After false, m_eof tells an ended connection from a timeout.
bool ProtocolClient::fill(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_fd >= 0 && !m_eof) {
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
            m_buffer.append(buf, static_cast<size_t>(n));
            return true;
        }
        if (n == 0) {
            m_eof = true;
            return false;
        }
        // Any error other than "nothing there yet", such as a reset, counts as the end too, so
        // waitClosed() also succeeds after one.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_eof = true;
            return false;
        }
        pump(1);
        if (remainingMs(end) == 0) {
            return false;
        }
    }
    return false;
}

std::optional<std::string> ProtocolClient::readLine(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // The buffer is searched before the socket is read, so lines that came together are handed
        // out one per call, even after the connection ended. With "A\r\nB\r\nC" buffered, two
        // calls give A and B, and C stays until its own CR LF arrives.
        const auto pos = m_buffer.find("\r\n");
        if (pos != std::string::npos) {
            std::string line = m_buffer.substr(0, pos);
            m_buffer.erase(0, pos + 2);
            return AnsiText::toUtf8(line);
        }
        if (!fill(remainingMs(end)) && (m_eof || remainingMs(end) == 0)) {
            return std::nullopt;
        }
    }
}

void ProtocolClient::closeSending() {
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_WR);
    }
}

void ProtocolClient::reset() {
    if (m_fd >= 0) {
        // Lingering switched on with a time of zero makes the close below send a reset instead of
        // an orderly end.
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close();
}

void ProtocolClient::setSendBuffer(int bytes) {
    if (m_fd >= 0) {
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
}

bool ProtocolClient::waitClosed(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_eof && m_fd >= 0) {
        // The result is not needed: data that arrives stays in m_buffer for later reads, and the
        // loop goes on until m_eof is set or the time is up.
        fill(remainingMs(end));
        if (remainingMs(end) == 0) {
            break;
        }
    }
    return m_eof;
}

bool ProtocolClient::handled(int timeoutMs) {
    if (!send("HUBC_GETCURRENTHOUR", "", "handled")) {
        return false;
    }
    // Keep-alive lines in between do no harm, since readReply() skips them. Another reply that
    // comes first is consumed and makes this false.
    const auto reply = readReply(timeoutMs);
    return reply && reply->word == "HUBS_CURRENTHOUR" && reply->messageId == "handled";
}

std::string ProtocolClient::quotedParams(std::initializer_list<std::pair<const char*, std::string>> items) {
    std::string text;
    for (const auto& [key, value] : items) {
        text = GeneralUtility.AddParameter(text, key, value, "=", true, " ");
    }
    return text;
}

std::string ProtocolClient::valueIn(const std::string& list, const std::string& name) {
    std::string text = list;
    std::string key = name;
    return GeneralUtility.Unquote(cGeneralUtility::readParameter(text, key, "=", " "));
}

std::string ProtocolClient::Reply::value(const std::string& name) const {
    return valueIn(params, name);
}

ProtocolClient::Reply ProtocolClient::parse(const std::string& line) {
    Reply reply;
    const auto blank = line.find(' ');
    // Without a blank, find() gives npos and substr() takes the whole line, so a bare word still
    // parses.
    reply.word = line.substr(0, blank);
    std::string text = line;
    std::string key = "messageid";
    reply.messageId = GeneralUtility.Unquote(cGeneralUtility::readParameter(text, key, "=", " "));
    // Starts from the whole line again, so whatever the first read did to the text cannot affect
    // this one.
    text = line;
    key = "params";
    reply.params = GeneralUtility.Unquote(cGeneralUtility::readParameter(text, key, "=", " "));
    return reply;
}

ProtocolClient::MaybeReply ProtocolClient::readReply(int timeoutMs, std::vector<Reply>* keepAlives) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Each pass gets only the time left until one common deadline, so a run of keep-alives
        // does not restart the wait.
        const auto line = readLine(remainingMs(end));
        if (!line) {
            return std::nullopt;
        }
        Reply reply = parse(*line);
        if (reply.word != "HUBS_KEEPALIVE") {
            return reply;
        }
        if (keepAlives) {
            keepAlives->push_back(reply);
        }
    }
}
