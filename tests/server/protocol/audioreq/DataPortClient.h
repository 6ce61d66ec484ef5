#pragma once

#include "tests/support/Patience.h"

#include <cstdint>
#include <optional>
#include <string>

// One connection to the data port, as a client makes it: sends the bytes, optionally ends its side, then
// takes everything the server sends until it closes. While it waits it lets the test thread's Qt event loop
// run, so a server on that loop answers. from binds the client's end to that local address first.
struct DataPortResult {
    bool connected = false;
    bool closedByServer = false;
    std::string received;
};
DataPortResult dataPortTransfer(uint16_t port, const std::string& bytes, bool endAfterSending,
                                const std::string& from = "127.0.0.1", int timeoutMs = kPatienceMs);

// Asks for a download of ref and closes the connection once at least `bytes` of it came, reading on a thread
// of its own while the caller's Qt event loop runs (a server's send may wait for the reader). The number of
// bytes that came.
size_t downloadClosedEarly(uint16_t port, const std::string& ref, size_t bytes, int timeoutMs = kPatienceMs);

// A port of 127.0.0.1 that nothing uses at the moment, below the kernel's range for outgoing connections.
uint16_t freeLocalPort();
