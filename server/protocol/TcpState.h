#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// The connection was ended by the peer's reset: its state is closed, where a close of the peer's leaves it
// waiting for ours. The socket layer reports both alike.
inline bool connectionReset(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}
