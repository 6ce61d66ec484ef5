#include "server/protocol/frmSocket.h"

#include "server/protocol/TcpState.h"

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// Qt goes on using a socket after the handlers of its signal return, and a handler may let the event loop run
// (a request that pumps) while the socket is closed. A socket closed while any socket signal is being handled
// is therefore deleted only once the outermost of those handlers has returned.
thread_local int g_delivering = 0;
thread_local std::vector<QPointer<QTcpSocket>> g_retired;

void retire(QTcpSocket* socket) {
    if (g_delivering > 0) {
        g_retired.emplace_back(socket);
    } else {
        socket->deleteLater();
    }
}

template <class F>
void deliver(F&& handle) {
    struct Depth {
        Depth() { ++g_delivering; }
        ~Depth() {
            if (--g_delivering == 0) {
                for (const auto& socket : std::exchange(g_retired, {})) {
                    if (socket) {
                        socket->deleteLater();
                    }
                }
            }
        }
    } depth;
    handle();
}

// A connection handed over by the system, with the peer's address it came with: Qt asks the system again,
// which has none for a connection reset before it was taken.
class AcceptedSocket : public QTcpSocket {
public:
    AcceptedSocket(int fd, const sockaddr_storage& peer) {
        setSocketDescriptor(fd);
        QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
        quint16 port = 0;
        if (peer.ss_family == AF_INET6) {
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
        } else if (peer.ss_family == AF_INET) {
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
        }
        setPeerAddress(address);
        setPeerPort(port);
    }
};

// Binds the new socket to the address and listens; the socket, or -1 (closed, errno kept) when either fails.
int bindAndListen(int fd, const sockaddr* address, socklen_t size, int backlog) {
    if (::bind(fd, address, size) == 0 && ::listen(fd, backlog) == 0) {
        return fd;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// A socket listening on every address, both IPv6 and IPv4 where the system has IPv6; -1 with errno set when
// the port cannot be had.
int listenOn(int32_t port, int backlog) {
    const int on = 1;
    const int off = 0;
    if (const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); fd >= 0) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        const int listening =
            bindAndListen(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address, backlog);
        // Only a system without IPv6 goes on to IPv4 alone.
        if (listening >= 0 || (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)) {
            return listening;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return bindAndListen(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address, backlog);
}

} // namespace

frmSocket::frmSocket() {
    tmr.setSingleShot(false);
}

frmSocket::~frmSocket() {
    close();
}

int32_t frmSocket::State() const {
    if (m_listener.get() >= 0) {
        return sckListening;
    }
    if (!m_socket) {
        return sckClosed;
    }
    if (m_errored) {
        return sckError;
    }
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState: return sckClosed;
    case QAbstractSocket::HostLookupState: return sckResolvingHost;
    case QAbstractSocket::ConnectingState: return sckConnecting;
    case QAbstractSocket::ConnectedState: return sckConnected;
    case QAbstractSocket::BoundState: return sckOpen;
    case QAbstractSocket::ListeningState: return sckListening;
    case QAbstractSocket::ClosingState: return sckClosing;
    }
    return sckError;
}

bool frmSocket::listen(int32_t port) {
    close();
    // The system holds a burst of connections until they are taken; with a backlog of 50 (Qt's own) those
    // beyond it would be left to the kernel's SYN retry, a second later.
    m_listener = FileHandle(listenOn(port, kListenBacklog));
    if (m_listener.get() < 0) {
        // In the system's words, as every other program on the machine tells it ("Address already in use").
        m_listenError = std::strerror(errno);
        return false;
    }
    m_listenNotifier = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    connect(m_listenNotifier.get(), &QSocketNotifier::activated, this,
            [this] { deliver([this] { emit ConnectionRequest(); }); });
    m_listenError.clear();
    return true;
}

QTcpSocket* frmSocket::nextPending() {
    while (m_listener.get() >= 0) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(m_listener.get(), reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            return new AcceptedSocket(fd, peer);
        }
        // A connection that ended while it waited is passed over, as the system's own accept would.
        if (errno != EINTR && errno != ECONNABORTED) {
            return nullptr;
        }
    }
    return nullptr;
}

bool frmSocket::accept(QTcpSocket* connection) {
    if (!connection) {
        return false;
    }
    close();
    m_socket = connection;
    if (const intptr_t fd = connection->socketDescriptor(); fd >= 0) {
        m_watch = FileHandle(::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0));
    }
    wire();
    return true;
}

bool frmSocket::connectTo(const std::string& host, int32_t port) {
    close();
    m_socket = new QTcpSocket(this);
    wire();
    connect(m_socket, &QTcpSocket::connected, this, [this] { deliver([this] { emit ConnectDone(); }); });
    m_socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    return true;
}

void frmSocket::setReadBufferLimit(int64_t bytes) {
    m_readLimit = bytes;
    if (m_socket) {
        m_socket->setReadBufferSize(m_readLimit);
    }
}

void frmSocket::wire() {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(m_readLimit);
    m_errored = false;
    m_peerReset = false;
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { deliver([this] { emit DataArrival(); }); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        // Qt reports a reset as a close; the second hold still tells them apart.
        if (m_watch.get() >= 0) {
            m_peerReset = connectionReset(m_watch.get());
            m_watch.reset();
        }
        if (!m_errored) {
            deliver([this] { emit Close(); });
        }
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A close by the peer arrives as "remote host closed" first; that is a close, not an error.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            return;
        }
        m_errored = true;
        const QString description = m_socket ? m_socket->errorString() : QString();
        deliver([&] { emit Error(description); });
    });
}

intptr_t frmSocket::Descriptor() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState ? m_socket->socketDescriptor() : -1;
}

bool frmSocket::PeerClosed() const {
    const intptr_t fd = Descriptor();
    if (fd < 0) {
        return m_socket != nullptr;
    }
    pollfd p{static_cast<int>(fd), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool frmSocket::send(const std::string& bytes) {
    return send(bytes.data(), bytes.size());
}

bool frmSocket::send(const char* data, size_t size) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    size_t written = 0;
    // Nothing of ours waits in the socket's buffer: hand the bytes to the network directly, and leave to the
    // socket only what the network does not take now, so a sender going block by block never waits for the
    // event loop while the network keeps up.
    if (m_socket->bytesToWrite() == 0 && m_socket->socketDescriptor() >= 0) {
        const auto fd = static_cast<int>(m_socket->socketDescriptor());
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written = static_cast<size_t>(n);
        }
    }
    if (written == size) {
        return true;
    }
    const auto rest = static_cast<qint64>(size - written);
    return m_socket->write(data + written, rest) == rest;
}

std::string frmSocket::readAll() {
    if (!m_socket) {
        return {};
    }
    const QByteArray data = m_socket->readAll();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

int64_t frmSocket::bytesHeld() const {
    if (!m_socket) {
        return 0;
    }
    int waiting = 0;
    const intptr_t fd = Descriptor();
    if (fd < 0 || ::ioctl(static_cast<int>(fd), FIONREAD, &waiting) != 0) {
        waiting = 0;
    }
    return m_socket->bytesAvailable() + std::max(waiting, 0);
}

int frmSocket::readWaiting(std::string& data, size_t most) {
    data = readAll();
    const intptr_t fd = Descriptor();
    if (fd < 0) {
        return m_socket ? -1 : 0;
    }
    // Beside Qt, which finds nothing more to read when it looks next and takes that in its stride. Only what
    // the connection holds now is taken (a sender that goes on is read by the event loop as before), then a
    // look whether its end is there too.
    int waiting = 0;
    if (::ioctl(static_cast<int>(fd), FIONREAD, &waiting) != 0) {
        waiting = 0;
    }
    const size_t before = data.size();
    data.resize(before + std::min(static_cast<size_t>(std::max(waiting, 0)), most));
    size_t taken = 0;
    while (before + taken < data.size()) {
        const ssize_t n = ::recv(static_cast<int>(fd), data.data() + before + taken,
                                 data.size() - before - taken, MSG_DONTWAIT);
        if (n > 0) {
            taken += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    data.resize(before + taken);
    char next = 0;
    while (true) {
        const ssize_t n = ::recv(static_cast<int>(fd), &next, 1, MSG_DONTWAIT | MSG_PEEK);
        if (n == 0) {
            return -1;
        }
        if (n > 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
    }
}

void frmSocket::close() {
    m_listenNotifier.reset();
    m_listener.reset();
    if (m_socket) {
        QTcpSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->setParent(nullptr);
        // Let what was written reach the peer, then the socket removes itself; a peer that never takes the
        // rest is cut off after a while.
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
            connect(socket, &QTcpSocket::disconnected, socket, [socket] { retire(socket); });
            QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
            socket->disconnectFromHost();
        } else {
            socket->abort();
            retire(socket);
        }
    }
    m_watch.reset();
    m_errored = false;
}

void frmSocket::reset() {
    // Without lingering, the close of the last hold on the connection sends a reset (both holds share it).
    const intptr_t fd = Descriptor() >= 0 ? Descriptor() : m_watch.get();
    if (fd >= 0) {
        const linger abort{1, 0};
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (m_socket) {
        QTcpSocket* socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->setParent(nullptr);
        socket->abort();
        retire(socket);
    }
    close();
}

int32_t frmSocket::LocalPort() const {
    if (m_listener.get() >= 0) {
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        if (::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            return 0;
        }
        return local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port)
                                           : ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    }
    return m_socket ? m_socket->localPort() : 0;
}

std::string frmSocket::RemoteHostIP() const {
    if (!m_socket) {
        return {};
    }
    const QHostAddress address = m_socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toStdString();
}

int32_t frmSocket::RemotePort() const {
    return m_socket ? m_socket->peerPort() : 0;
}

std::string frmSocket::statusText(const frmSocket& listener, const frmSocket& connection) {
    switch (connection.State()) {
    case sckClosed: return listener.State() == sckListening ? "Listening" : "Disconnected";
    case sckOpen: return "Open";
    case sckListening: return "Listening";
    case sckConnectionPending: return "Connection Pending";
    case sckResolvingHost: return "Resolving Host";
    case sckHostResolved: return "Host Resolved";
    case sckConnecting: return "Connecting...";
    case sckConnected: return "Connected";
    case sckClosing: return "Closing...";
    case sckError: return "ERROR";
    default: return "";
    }
}
