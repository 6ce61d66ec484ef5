#include "server/protocol/TcpState.h"

// The kernel's own tcp_info, which has the acknowledged-bytes count that the C library's lacks.
#include <linux/tcp.h>

#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The kernel's state of a closed connection (include/net/tcp_states.h), which linux/tcp.h does not name.
constexpr unsigned kTcpClose = 7;

bool infoOf(int fd, tcp_info& info, socklen_t& size) {
    size = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0;
}

} // namespace

bool connectionReset(int fd) {
    tcp_info info{};
    socklen_t size = 0;
    return infoOf(fd, info, size) && info.tcpi_state == kTcpClose;
}

int64_t bytesAcknowledged(int fd) {
    tcp_info info{};
    socklen_t size = 0;
    if (!infoOf(fd, info, size) ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
        return -1;
    }
    return static_cast<int64_t>(info.tcpi_bytes_acked);
}
