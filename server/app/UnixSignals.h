#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the event loop: the handler only writes to a pipe.
class UnixSignals : public QObject {
public:
    explicit UnixSignals(std::function<void(int signal)> handler);
    ~UnixSignals() override;

private:
    std::function<void(int)> m_handler;
    QSocketNotifier* m_notifier = nullptr;
};
