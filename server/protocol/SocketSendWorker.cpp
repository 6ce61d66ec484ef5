#include "server/protocol/SocketSendWorker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace {
// How long the worker waits for the network before it looks at its stop flag again (a stop also shuts the
// socket down, which ends the wait at once; this only bounds a wait nothing woke).
constexpr int kPollMs = 100;
} // namespace

SocketSendWorker::SocketSendWorker(intptr_t socket, std::string lead, size_t capacity)
    : m_ring(capacity), m_lead(std::move(lead)),
      m_socket(socket >= 0 ? ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0) : -1),
      m_dispatcher(QThread::currentThread()->eventDispatcher()) {
    if (m_socket.get() < 0) {
        m_error = socket < 0 ? ENOTCONN : errno;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

SocketSendWorker::~SocketSendWorker() {
    bool unsent = false;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        unsent = m_sent < m_published || !m_lead.empty();
    }
    m_wake.notify_one();
    // A worker waiting for a peer that takes nothing is woken by the shut-down.
    if (unsent && m_socket.get() >= 0) {
        ::shutdown(m_socket.get(), SHUT_RDWR);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

size_t SocketSendWorker::freeLocked() const {
    const size_t used = static_cast<size_t>(m_published - m_sent);
    const size_t at = static_cast<size_t>(m_published % static_cast<int64_t>(m_ring.size()));
    return std::min(m_ring.size() - used, m_ring.size() - at);
}

char* SocketSendWorker::Room(size_t& size) {
    const std::lock_guard lock(m_mutex);
    size = freeLocked();
    return m_ring.data() + m_published % static_cast<int64_t>(m_ring.size());
}

void SocketSendWorker::Publish(size_t size) {
    bool idle = false;
    {
        const std::lock_guard lock(m_mutex);
        m_published += static_cast<int64_t>(size);
        idle = m_workerIdle;
    }
    if (idle) {
        m_wake.notify_one();
    }
}

int64_t SocketSendWorker::Sent() const {
    const std::lock_guard lock(m_mutex);
    return m_sent;
}

std::chrono::steady_clock::time_point SocketSendWorker::LastProgress() const {
    const std::lock_guard lock(m_mutex);
    return m_lastProgress;
}

int SocketSendWorker::Error() const {
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void SocketSendWorker::WaitForRoom(size_t bytes) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_error != 0 || m_sent == m_published || freeLocked() >= bytes) {
            return;
        }
        m_ownerWants = bytes;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const std::lock_guard lock(m_mutex);
    m_ownerWants = 0;
}

void SocketSendWorker::run() {
    const bool leadSent = sendAll(m_lead.data(), m_lead.size(), false);
    std::unique_lock lock(m_mutex);
    m_lead.clear();
    // Sends of at most a quarter of the ring: the owner refills the rest while the network takes one chunk.
    const size_t chunk = std::max<size_t>(m_ring.size() / 4, 1);
    bool ok = leadSent;
    while (ok) {
        m_workerIdle = true;
        m_wake.wait(lock, [this] { return m_stop || m_published > m_sent; });
        m_workerIdle = false;
        if (m_stop) {
            break;
        }
        const size_t at = static_cast<size_t>(m_sent % static_cast<int64_t>(m_ring.size()));
        const size_t size = std::min({static_cast<size_t>(m_published - m_sent), m_ring.size() - at, chunk});
        lock.unlock();
        ok = sendAll(m_ring.data() + at, size, true);
        lock.lock();
        if (!ok) {
            break;
        }
        // The owner is woken for a good stretch of room (not for every chunk) or for the end.
        const bool due = m_sent == m_published || (freeLocked() >= m_ownerWants &&
                                                   static_cast<size_t>(m_published - m_sent) <= m_ring.size() / 2);
        if (m_ownerWants > 0 && due && m_dispatcher) {
            m_dispatcher->wakeUp();
        }
    }
    if (!ok && m_dispatcher) {
        m_dispatcher->wakeUp();
    }
}

bool SocketSendWorker::sendAll(const char* data, size_t size, bool counted) {
    while (size > 0) {
        const ssize_t n = ::send(m_socket.get(), data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            // Counted at once: a slow reader takes a large send bit by bit, and every bit shows the transfer
            // alive and frees its room in the ring.
            const std::lock_guard lock(m_mutex);
            if (counted) {
                m_sent += n;
            }
            m_lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        const int error = n < 0 ? errno : EPIPE;
        if (error == EINTR) {
            continue;
        }
        // The socket is the event loop's, non-blocking: wait here for the network to take more.
        if (error == EAGAIN || error == EWOULDBLOCK) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_stop) {
                    return false;
                }
            }
            pollfd writable{m_socket.get(), POLLOUT, 0};
            ::poll(&writable, 1, kPollMs);
            continue;
        }
        const std::lock_guard lock(m_mutex);
        m_error = error;
        return false;
    }
    return true;
}
