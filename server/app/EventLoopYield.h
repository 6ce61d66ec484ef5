#pragma once

#include <QCoreApplication>

#include <chrono>

// Lets the event loop run when a stretch of work has gone on for the interval, so a long walk keeps the
// windows painted, the Cancel button alive and the connected client served.
class EventLoopYield {
public:
    using Clock = std::chrono::steady_clock;

    explicit EventLoopYield(Clock::duration interval = std::chrono::milliseconds(10))
        : m_interval(interval) {}

    void operator()() {
        const auto now = Clock::now();
        if (now - m_last < m_interval) {
            return;
        }
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents();
        }
        m_last = Clock::now();
    }

private:
    Clock::duration m_interval;
    Clock::time_point m_last = Clock::now();
};
