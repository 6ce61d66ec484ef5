#pragma once

#include "platform/com/IUnknown.h"

#include <functional>

// An object that reads the local time of day and lets its host give it another clock (tests fix it). The
// clock returns a date serial: days since 30 December 1899, the fraction being the time of day.
class IWallClockUser : public IUnknown {
public:
    static constexpr const char* IID = "controlhost.IWallClockUser";

    // An empty clock brings back the system clock.
    virtual void SetWallClock(std::function<double()> now) = 0;

protected:
    ~IWallClockUser() = default;
};
