#pragma once

#include "platform/controlhost/cControlTimer.h"

// Timers on Qt's event loop of the calling thread.
class QtTimerService : public cTimerService {
public:
    std::unique_ptr<cControlTimer> CreateTimer() override;
};
