#pragma once

#include "platform/utility/tyDateTime.h"

#include <chrono>
#include <cstdint>

// How long the connected client has been idle, on a monotonic clock: from the later of its connect time and
// its last request. The channel reports the last request as a wall-clock date, so each look turns a changed
// date into a monotonic time, kept between the previous look and now (a clock change cannot move it out).
class IdleTracker {
public:
    using Clock = std::chrono::steady_clock;

    // A client was accepted; lastActive is the channel's date at that moment (it may be the previous
    // client's).
    void connected(Clock::time_point now, Date lastActive);
    // Whole seconds idle at now, given the channel's last-request date and the wall clock's present date.
    int64_t idleSeconds(Clock::time_point now, Date lastActive, Date wallNow);
    // The server works for the client at now: it is active then.
    void busy(Clock::time_point now);

private:
    Clock::time_point m_connectedAt{};
    Clock::time_point m_lastRequestAt{};
    Clock::time_point m_lastLook{};
    Date m_seenActive = 0;
};
