#pragma once

#include "server/general/FileHandle.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes one stream of bytes to a connected socket from a thread of its own, so that the thread of the event
// loop only fills a ring of bytes and never waits for the network itself. The owner fills the room at the
// ring's end and publishes it; the worker sends what was published, in order, and tells the owner (through
// `notify`, on the worker's thread: the owner posts it to its own) once the room it asked for is free, the
// bytes are all sent, or a send failed. The owner never waits for the worker; the worker runs no other code
// of the owner's.
class SocketSendWorker {
public:
    // `socket`: a connected socket, duplicated so that the worker's hold outlives the owner's; `lead` goes
    // out before the published bytes.
    SocketSendWorker(intptr_t socket, std::string lead, size_t capacity, std::function<void()> notify);
    // Stops the worker; bytes not yet sent by then are dropped. The connection stays as it is.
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
    // The errno of a failed send, 0 while none failed.
    int Error() const;

    // Asks for one notify once there is room for `bytes`, or the send failed; false, asking nothing, when
    // that is so already.
    bool NotifyWhenRoom(size_t bytes);
    // Nothing more will be published: once everything is sent the sending side is shut down, so the reader
    // sees the end with the last byte. Asks for one notify once the reader has taken every byte from the
    // system's queue (or the send failed); false, asking nothing, after a failure. LastProgress() follows
    // that queue meanwhile: a reader that stops taking bytes stalls the transfer.
    bool NotifyWhenAllSent();
    // Nothing more will be published and the reader's system has taken every byte, as seen now (whether or
    // not the worker has seen it yet).
    bool Delivered() const;

private:
    void run();
    // Waits until the reader has taken every byte (true), the reader reset the connection, more is published
    // or a stop.
    bool waitDelivered();
    // The reader's system has acknowledged this many bytes of ours (the lead included).
    bool acknowledged(int64_t total) const;
    // `counted`: the bytes are published ones, counted in Sent() as they go.
    bool sendAll(const char* data, size_t size, bool counted);
    size_t freeLocked() const;

    std::vector<char> m_ring;
    std::string m_lead;
    int64_t m_leadSize = 0;
    // Closed after the worker has ended (members go after the destructor's body).
    FileHandle m_socket;
    // Written to at the stop, to end a wait for the network.
    FileHandle m_wakeRead;
    FileHandle m_wakeWrite;
    std::function<void()> m_notify;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Ring positions count every byte ever written or sent; the ring index is the position modulo its size.
    int64_t m_published = 0;
    int64_t m_sent = 0;
    std::chrono::steady_clock::time_point m_lastProgress = std::chrono::steady_clock::now();
    int m_error = 0;
    bool m_stop = false;
    bool m_leadSent = false;
    bool m_workerIdle = false;
    // Room the owner asked to be told of, 0 while it asked nothing.
    size_t m_ownerWants = 0;
    // The owner asked to be told of the end; the sending side is shut down; the reader has taken every byte.
    bool m_ownerWantsAll = false;
    // The owner has published its last byte.
    bool m_allPublished = false;
    bool m_shutDown = false;
    bool m_delivered = false;
    std::thread m_thread;
};
