#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the event loop: the handler only writes to a pipe.
class UnixSignals : public QObject {
public:
    // Catches the two signals from here on, before Qt or the window exist: the program's first statement
    // calls it, so a signal during the slow part of a start waits in the pipe for the handler below, and is
    // not the default end (status 143). Unblocks them where the parent left them blocked.
    static void CatchEarly();

    explicit UnixSignals(std::function<void(int signal)> handler);
    ~UnixSignals() override;

private:
    std::function<void(int)> m_handler;
    QSocketNotifier* m_notifier = nullptr;
};
