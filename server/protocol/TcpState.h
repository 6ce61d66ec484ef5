#pragma once

#include <cstdint>

// The connection was ended by the peer's reset: its state is closed, where a close of the peer's leaves it
// waiting for ours. The socket layer reports both alike. (A connection whose ends both closed in order is
// closed too, once ours has followed: ask only while ours is open.)
bool connectionReset(int fd);
// Bytes of ours the peer's system has acknowledged, the end of our side counting as one; -1 when that cannot
// be told.
int64_t bytesAcknowledged(int fd);
