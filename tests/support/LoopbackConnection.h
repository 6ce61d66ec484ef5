#pragma once

#include "tests/support/Patience.h"

#include <cstdint>
#include <string>

// A blocking connection to a port of 127.0.0.1, for a test's own thread playing a client of the data port: it
// sends `first` once connected, and a read waits at most timeoutMs. Closed with the object.
class LoopbackConnection {
public:
    LoopbackConnection(uint16_t port, const std::string& first, int timeoutMs = kPatienceMs);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    // The socket; -1 when it could not connect or send.
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};
