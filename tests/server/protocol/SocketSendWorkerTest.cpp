// The data port's send worker on its own, over real TCP connections on 127.0.0.1: the test's thread is the
// owner that fills the ring, and a reader on the other end takes the bytes.
#include "server/protocol/SocketSendWorker.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// A connection on 127.0.0.1: the sending end non-blocking, as the event loop's sockets are. Buffer sizes are
// set before the connection is made, where they bound its window.
struct Connection {
    FileHandle sender;
    FileHandle reader;
};

Connection connectLoopback(int readerBuffer = 0, int senderBuffer = 0) {
    Connection c;
    FileHandle listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (readerBuffer > 0) {
        ::setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &readerBuffer, sizeof readerBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return c;
    }
    c.sender = FileHandle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (senderBuffer > 0) {
        ::setsockopt(c.sender.get(), SOL_SOCKET, SO_SNDBUF, &senderBuffer, sizeof senderBuffer);
    }
    if (::connect(c.sender.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return c;
    }
    c.reader = FileHandle(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ::fcntl(c.sender.get(), F_SETFL, ::fcntl(c.sender.get(), F_GETFL) | O_NONBLOCK);
    return c;
}

// What the reader took, and whether the end came after it.
struct Taken {
    std::string bytes;
    bool end = false;
};

// Reads until the end, a failure, or the patience runs out while nothing arrives.
Taken readToEnd(int fd) {
    Taken taken;
    char buffer[65536];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPatienceMs) <= 0) {
            return taken;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            taken.end = n == 0;
            return taken;
        }
        taken.bytes.append(buffer, static_cast<size_t>(n));
    }
}

// A peer that goes with a reset: whatever it had not read is dropped, and the sender's next step fails.
void resetConnection(FileHandle& reader) {
    const linger abort{1, 0};
    ::setsockopt(reader.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    reader.reset();
}

// The worker's notifies, counted; they come on its thread.
class Notices {
public:
    void operator()() {
        {
            const std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    // Waits until there have been `count` of them in all; whether they came.
    bool reached(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs),
                                  [&] { return m_count >= count; });
    }
    int count() {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Bytes that tell their place: a byte out of order or lost shows.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Publishes the bytes as the ring takes them, waiting for room whenever it is full; false when the worker
// failed, or a notify asked for did not come.
bool publishAll(SocketSendWorker& worker, Notices& notices, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        size_t room = 0;
        char* to = worker.Room(room);
        if (room == 0) {
            const int before = notices.count();
            if (worker.NotifyWhenRoom(1024) && !notices.reached(before + 1)) {
                return false;
            }
            if (worker.Error() != 0) {
                return false;
            }
            continue;
        }
        const size_t size = std::min(room, bytes.size() - at);
        std::memcpy(to, bytes.data() + at, size);
        worker.Publish(size);
        at += size;
    }
    return true;
}

// Waits until the worker has handed every published byte to the system.
bool allHandedOver(SocketSendWorker& worker, int64_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (worker.Sent() < bytes && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return worker.Sent() == bytes;
}

// A stream many times the ring's size goes out whole and in order, after the lead, which Sent() leaves out.
TEST(SocketSendWorkerTest, TheRingCarriesAStreamManyTimesItsSizeInOrderAfterTheLead) {
    Connection c = connectLoopback();
    ASSERT_GE(c.reader.get(), 0);
    Taken taken;
    std::jthread reader([&] { taken = readToEnd(c.reader.get()); });
    const std::string lead = "HUBS_AUDIODATA 1001\r\n";
    const std::string stream = pattern(size_t{2} << 20);
    Notices notices;
    {
        SocketSendWorker worker(c.sender.get(), lead, 4096, [&] { notices(); });
        ASSERT_TRUE(publishAll(worker, notices, stream));
        const int before = notices.count();
        ASSERT_TRUE(worker.NotifyWhenAllSent());
        ASSERT_TRUE(notices.reached(before + 1));
        EXPECT_EQ(worker.Error(), 0);
        EXPECT_EQ(worker.Sent(), static_cast<int64_t>(stream.size()));
    }
    reader.join();
    EXPECT_TRUE(taken.end);
    ASSERT_EQ(taken.bytes.size(), lead.size() + stream.size());
    EXPECT_TRUE(taken.bytes == lead + stream) << "the bytes came out of order or changed";
}

// The end goes to the reader with the last byte, but the transfer is whole only once the reader has taken
// every byte: a reader that takes nothing holds it open, one that takes it all ends it, once.
TEST(SocketSendWorkerTest, TheEndGoesWithTheLastByteAndIsToldOnceTheReaderTookItAll) {
    // A small window at the reader and room at the sender: the bytes wait in the sender's queue.
    Connection c = connectLoopback(4096, 1 << 20);
    ASSERT_GE(c.reader.get(), 0);
    const std::string stream = pattern(128 << 10);
    Notices notices;
    SocketSendWorker worker(c.sender.get(), "", 64 << 10, [&] { notices(); });
    ASSERT_TRUE(publishAll(worker, notices, stream));
    const int before = notices.count();
    ASSERT_TRUE(worker.NotifyWhenAllSent());
    ASSERT_TRUE(allHandedOver(worker, static_cast<int64_t>(stream.size())));
    // What does not happen while the reader takes nothing: a short wait, long beside the worker's polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(notices.count(), before);
    EXPECT_FALSE(worker.Delivered());

    const Taken taken = readToEnd(c.reader.get());
    EXPECT_TRUE(taken.end);
    EXPECT_TRUE(taken.bytes == stream);
    ASSERT_TRUE(notices.reached(before + 1));
    EXPECT_TRUE(worker.Delivered());
    EXPECT_EQ(worker.Error(), 0);
    EXPECT_FALSE(worker.NotifyWhenAllSent()) << "already delivered";
    EXPECT_EQ(notices.count(), before + 1);
}

// A reader that resets the connection ends the transfer with the failure, told once, whether it went while
// more was being sent or while the last bytes waited for it; nothing more is asked of the worker after.
TEST(SocketSendWorkerTest, APeerThatGoesEndsTheTransferWithItsFailure) {
    for (const bool whileLastBytesWait : {false, true}) {
        SCOPED_TRACE(whileLastBytesWait ? "while the last bytes wait" : "while more is sent");
        Connection c = connectLoopback(4096, 1 << 20);
        ASSERT_GE(c.reader.get(), 0);
        Notices notices;
        SocketSendWorker worker(c.sender.get(), "", 64 << 10, [&] { notices(); });
        ASSERT_TRUE(publishAll(worker, notices, pattern(32 << 10)));
        ASSERT_TRUE(allHandedOver(worker, 32 << 10));
        if (whileLastBytesWait) {
            ASSERT_TRUE(worker.NotifyWhenAllSent());
        }
        resetConnection(c.reader);
        if (!whileLastBytesWait) {
            // Unasked: the failure ends the transfer.
            publishAll(worker, notices, pattern(32 << 10));
        }
        ASSERT_TRUE(notices.reached(1));
        EXPECT_TRUE(worker.Error() == ECONNRESET || worker.Error() == EPIPE) << std::strerror(worker.Error());
        EXPECT_FALSE(worker.NotifyWhenRoom(1));
        EXPECT_FALSE(worker.NotifyWhenAllSent());
        EXPECT_EQ(notices.count(), 1);
    }
}

} // namespace
