/*
 * Carries SIGTERM and SIGINT from signal context to the Qt event loop through a socket pair shared
 * by the whole process. onSignal writes the signal number to one end, and the notifier on the
 * other reads it back for the handler. CatchEarly can run before the object exists, since the
 * bytes wait in the socket.
 */
#include "server/app/UnixSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1};

// errno is put back because the signal may land between a failed call and the check of its errno.
void onSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

void UnixSignals::CatchEarly() {
    if (g_fds[0] >= 0) {
        return;
    }
    // Non-blocking, so a full buffer cannot hang onSignal and the read loop ends once the socket
    // is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    sigset_t ours;
    sigemptyset(&ours);
    sigaddset(&ours, SIGTERM);
    sigaddset(&ours, SIGINT);
    ::sigprocmask(SIG_UNBLOCK, &ours, nullptr);
}

UnixSignals::UnixSignals(std::function<void(int)> handler) : m_handler(std::move(handler)) {
    CatchEarly();
    if (g_fds[1] < 0) {
        return;
    }
    // Signals that came before this object waited in the pipe: the notifier hands them on once the event
    // loop runs.
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(g_fds[1], &byte, 1) == 1) {
            if (m_handler) {
                m_handler(byte);
            }
        }
    });
}

// The default actions come back first, so that onSignal no longer runs when the descriptors close;
// the notifier goes before the descriptor it watches.
UnixSignals::~UnixSignals() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_fds) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}
