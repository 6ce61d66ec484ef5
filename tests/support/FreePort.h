#pragma once

#include <cstdint>
#include <functional>

// Servers refuse port 0, so tests try ports from a start that differs per process until listen succeeds.
// The port listened on; 0 when none was free.
uint16_t listenOnFreePort(const std::function<bool(int32_t port)>& listen);
