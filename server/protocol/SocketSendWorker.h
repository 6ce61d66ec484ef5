#pragma once

#include "server/protocol/FileHandle.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QAbstractEventDispatcher;

// Writes one stream of bytes to a connected socket from a thread of its own, so that the thread of the event
// loop only fills a ring of bytes and never waits for the network itself. The owner fills the room at the
// ring's end and publishes it; the worker sends what was published, in order, and wakes the owner's event
// loop when the owner waits for room, for the end, or after a failure. The worker runs no code of the owner.
class SocketSendWorker {
public:
    // `socket`: a connected socket, duplicated so that the worker's hold outlives the owner's; `lead` goes
    // out before the published bytes. The owner's thread must have an event dispatcher.
    SocketSendWorker(intptr_t socket, std::string lead, size_t capacity);
    // Stops the worker; bytes not yet sent by then are dropped and the connection is shut down.
    ~SocketSendWorker();
    SocketSendWorker(const SocketSendWorker&) = delete;
    SocketSendWorker& operator=(const SocketSendWorker&) = delete;

    // Free bytes at the ring's write end, contiguous; size 0 when the ring is full.
    char* Room(size_t& size);
    void Publish(size_t size);
    // Published bytes the network has taken (the lead not counted), counted as each send returns.
    int64_t Sent() const;
    // When the network last took a byte (of the lead too); the worker's start before the first.
    std::chrono::steady_clock::time_point LastProgress() const;
    int64_t Published() const { return m_published; }
    // The errno of a failed send, 0 while none failed.
    int Error() const;

    // Lets the event loop handle what comes (waiting for it) unless there is room for `bytes` already, or
    // everything published is sent, or the send failed. Returns after one pass: the owner looks at its own
    // state in between.
    void WaitForRoom(size_t bytes);
    // As WaitForRoom, until everything published is sent.
    void WaitForAllSent() { WaitForRoom(m_ring.size()); }

private:
    void run();
    // `counted`: the bytes are published ones, counted in Sent() as they go.
    bool sendAll(const char* data, size_t size, bool counted);
    size_t freeLocked() const;

    std::vector<char> m_ring;
    std::string m_lead;
    // Closed after the worker has ended (members go after the destructor's body).
    FileHandle m_socket;
    QAbstractEventDispatcher* m_dispatcher = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Ring positions count every byte ever written or sent; the ring index is the position modulo its size.
    int64_t m_published = 0;
    int64_t m_sent = 0;
    std::chrono::steady_clock::time_point m_lastProgress = std::chrono::steady_clock::now();
    int m_error = 0;
    bool m_stop = false;
    bool m_workerIdle = false;
    // Room the owner waits for, 0 while it does not wait.
    size_t m_ownerWants = 0;
    std::thread m_thread;
};
