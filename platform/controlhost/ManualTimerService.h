#pragma once

#include "platform/controlhost/cControlTimer.h"

#include <cstdint>
#include <vector>

// Timers driven by the test: time moves only in Advance, and due timers tick in the order of their due times
// (timers due at the same moment in the order they were created).
class ManualTimerService : public cTimerService {
public:
    ManualTimerService() = default;
    ManualTimerService(const ManualTimerService&) = delete;
    ManualTimerService& operator=(const ManualTimerService&) = delete;
    ~ManualTimerService() override;

    std::unique_ptr<cControlTimer> CreateTimer() override;
    void Advance(int64_t milliseconds);
    int64_t Now() const { return m_now; }
    size_t ActiveTimers() const;
    // A container whose window refuses timers: CreateTimer gives none.
    bool RefuseTimers = false;

private:
    class Timer;
    friend class Timer;
    std::vector<Timer*> m_timers;
    int64_t m_now = 0;
};
