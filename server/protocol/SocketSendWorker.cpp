#include "server/protocol/SocketSendWorker.h"

#include "server/protocol/TcpState.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {
// How long the worker waits for the network before it looks at its stop flag again (a stop also writes to the
// wake pipe, which ends the wait at once; this only bounds a wait nothing woke).
constexpr int kPollMs = 100;
// How often the worker looks whether the system's queue of sent bytes has been taken by the reader: soon at
// first, as a reader that keeps up takes the last bytes at once, then less often.
constexpr int kFirstDeliveryPollMs = 1;
constexpr int kDeliveryPollMs = 20;
// Sent bytes the reader's system has not acknowledged yet; 0 also when that cannot be told. The end that
// follows the last byte counts as one, and tells nothing of the bytes: so it is left out.
int waiting(int socket) {
    int queued = 0;
    if (::ioctl(socket, SIOCOUTQ, &queued) != 0) {
        return 0;
    }
    return queued <= 1 ? 0 : queued;
}

} // namespace

SocketSendWorker::SocketSendWorker(intptr_t socket, std::string lead, size_t capacity,
                                   std::function<void()> notify)
    : m_ring(capacity), m_lead(std::move(lead)), m_leadSize(static_cast<int64_t>(m_lead.size())),
      m_socket(socket >= 0 ? ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0) : -1),
      m_notify(std::move(notify)) {
    if (m_socket.get() < 0) {
        m_error = socket < 0 ? ENOTCONN : errno;
        return;
    }
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = FileHandle(wake[0]);
        m_wakeWrite = FileHandle(wake[1]);
    }
    m_thread = std::thread([this] { run(); });
}

SocketSendWorker::~SocketSendWorker() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // A worker waiting for a peer that takes nothing is woken by the pipe. The connection itself is left as
    // it is: its owner ends it, with a close or a reset.
    if (m_wakeWrite.get() >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite.get(), &byte, 1);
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
        m_delivered = m_delivered && size == 0;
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

bool SocketSendWorker::NotifyWhenAllSent() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_error != 0 || (m_delivered && m_sent == m_published)) {
            return false;
        }
        m_ownerWantsAll = true;
        m_allPublished = true;
    }
    m_wake.notify_one();
    return true;
}

bool SocketSendWorker::Delivered() const {
    int64_t total = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_delivered) {
            return true;
        }
        if (!m_allPublished) {
            return false;
        }
        total = m_leadSize + m_published;
    }
    return acknowledged(total);
}

bool SocketSendWorker::acknowledged(int64_t total) const {
    // The reader's system acknowledges what it took: every byte, whatever this thread or the worker has seen
    // of it yet (a reader may take the last bytes and close before the worker has counted them).
    if (const int64_t acked = bytesAcknowledged(m_socket.get()); acked >= 0) {
        return acked >= total;
    }
    const std::lock_guard lock(m_mutex);
    return m_shutDown && m_sent == m_published && waiting(m_socket.get()) == 0;
}

bool SocketSendWorker::NotifyWhenRoom(size_t bytes) {
    const std::lock_guard lock(m_mutex);
    // Until the lead is out nothing counts as sent: the owner waits for it too.
    if (m_error != 0 || (m_leadSent && (m_sent == m_published || freeLocked() >= bytes))) {
        return false;
    }
    m_ownerWants = bytes;
    return true;
}

void SocketSendWorker::run() {
    const bool leadSent = sendAll(m_lead.data(), m_lead.size(), false);
    std::unique_lock lock(m_mutex);
    m_lead.clear();
    m_leadSent = leadSent;
    // Sends of at most a quarter of the ring: the owner refills the rest while the network takes one chunk.
    const size_t chunk = std::max<size_t>(m_ring.size() / 4, 1);
    bool ok = leadSent;
    while (ok) {
        if (m_ownerWantsAll && m_sent == m_published) {
            // The end goes to the reader with the last byte; the wait below only decides the transfer's end.
            if (!m_shutDown) {
                m_shutDown = true;
                ::shutdown(m_socket.get(), SHUT_WR);
            }
            lock.unlock();
            const bool delivered = waitDelivered();
            lock.lock();
            if (m_stop) {
                break;
            }
            if (m_published > m_sent) {
                continue;
            }
            if (!delivered) {
                ok = false;
                break;
            }
            m_delivered = true;
            m_ownerWantsAll = false;
            m_ownerWants = 0;
            lock.unlock();
            m_notify();
            lock.lock();
            continue;
        }
        // The owner is told of a good stretch of room (not of every chunk), once per asking.
        const bool due =
            freeLocked() >= m_ownerWants && static_cast<size_t>(m_published - m_sent) <= m_ring.size() / 2;
        if (m_ownerWants > 0 && due) {
            m_ownerWants = 0;
            lock.unlock();
            m_notify();
            lock.lock();
        }
        m_workerIdle = true;
        m_wake.wait(lock, [this] {
            return m_stop || m_published > m_sent || (m_ownerWantsAll && m_sent == m_published);
        });
        m_workerIdle = false;
        if (m_stop) {
            break;
        }
        if (m_published == m_sent) {
            continue;
        }
        const size_t at = static_cast<size_t>(m_sent % static_cast<int64_t>(m_ring.size()));
        const size_t size = std::min({static_cast<size_t>(m_published - m_sent), m_ring.size() - at, chunk});
        lock.unlock();
        ok = sendAll(m_ring.data() + at, size, true);
        lock.lock();
    }
    // A failure is told whether or not the owner asked: it ends the transfer. A stop is the owner's own.
    const bool failed = !ok && !m_stop;
    lock.unlock();
    if (failed) {
        m_notify();
    }
}

bool SocketSendWorker::waitDelivered() {
    // The network has taken every byte, but the last of them may still wait in the system's queue for a slow
    // reader: the transfer is alive while that queue shrinks, and whole once the reader has them all.
    int last = -1;
    int pollMs = kFirstDeliveryPollMs;
    while (true) {
        int64_t total = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stop || m_published > m_sent) {
                return false;
            }
            total = m_leadSize + m_published;
        }
        if (acknowledged(total)) {
            return true;
        }
        // Asked only after: a reader that took everything and closed leaves the connection closed too.
        if (connectionReset(m_socket.get())) {
            // The reader reset the connection: what was queued for it is gone.
            const std::lock_guard lock(m_mutex);
            m_error = ECONNRESET;
            return false;
        }
        const int queued = waiting(m_socket.get());
        if (queued != last) {
            if (last >= 0) {
                const std::lock_guard lock(m_mutex);
                m_lastProgress = std::chrono::steady_clock::now();
            }
            last = queued;
        }
        pollfd wake{m_wakeRead.get(), POLLIN, 0};
        ::poll(&wake, m_wakeRead.get() >= 0 ? 1 : 0, pollMs);
        pollMs = std::min(pollMs * 2, kDeliveryPollMs);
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
            pollfd waits[2] = {{m_socket.get(), POLLOUT, 0}, {m_wakeRead.get(), POLLIN, 0}};
            ::poll(waits, m_wakeRead.get() >= 0 ? 2 : 1, kPollMs);
            continue;
        }
        const std::lock_guard lock(m_mutex);
        m_error = error;
        return false;
    }
    return true;
}
