#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A control's timer: it ticks every Interval milliseconds while it is enabled and the interval is above 0.
// Changing the interval or enabling it starts the period afresh.
class cControlTimer {
public:
    virtual ~cControlTimer() = default;

    virtual void SetInterval(int32_t milliseconds) = 0;
    virtual int32_t Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;

    std::function<void()> OnTimer;
};

// Where controls get their timers: real ones on the event loop, or ones a test drives.
class cTimerService {
public:
    virtual ~cTimerService() = default;
    // None when the container refuses timers.
    virtual std::unique_ptr<cControlTimer> CreateTimer() = 0;
};
