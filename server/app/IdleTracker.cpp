/*
 * Measures idle time from monotonic readings, using wall-clock dates only to place a new request
 * between two looks. Callers must pass now values that do not run backwards.
 */
#include "server/app/IdleTracker.h"

#include <algorithm>
#include <cmath>

void IdleTracker::connected(Clock::time_point now, Date lastActive) {
    m_connectedAt = now;
    m_lastRequestAt = now;
    m_lastLook = now;
    m_seenActive = lastActive;
}

int64_t IdleTracker::idleSeconds(Clock::time_point now, Date lastActive, Date wallNow) {
    if (lastActive != m_seenActive) {
        // Dates count in days, hence 86400; a request dated in the future counts as just made.
        const double agoSeconds = std::max(0.0, (wallNow - lastActive) * 86400.0);
        auto at =
            now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(agoSeconds));
        // If the wall clock jumps an hour ahead, a request seems 3600 seconds old; with the last
        // look 30 seconds ago, it is placed there instead.
        at = std::clamp(at, m_lastLook, now);
        m_lastRequestAt = std::max(m_lastRequestAt, at);
        m_seenActive = lastActive;
    }
    m_lastLook = std::max(m_lastLook, now);
    const auto from = std::max(m_connectedAt, m_lastRequestAt);
    if (now <= from) {
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(now - from).count();
}

void IdleTracker::busy(Clock::time_point now) {
    m_lastRequestAt = std::max(m_lastRequestAt, now);
    m_lastLook = std::max(m_lastLook, now);
}
