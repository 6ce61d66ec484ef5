/*
 * Runs control timers on a clock that moves only inside Advance. Each Timer enters itself in the
 * service's m_timers and leaves it when destroyed, so Advance picks the earliest due one from a
 * current list. The service may end first: it detaches its timers, which then never run.
 */
#include "platform/controlhost/ManualTimerService.h"

#include <algorithm>

class ManualTimerService::Timer : public cControlTimer {
public:
    explicit Timer(ManualTimerService* service) : m_service(service) { m_service->m_timers.push_back(this); }
    ~Timer() override {
        if (m_service) {
            std::erase(m_service->m_timers, this);
        }
    }
    void SetInterval(int32_t milliseconds) override {
        m_interval = milliseconds;
        restart();
    }
    int32_t Interval() const override { return m_interval; }
    void SetEnabled(bool enabled) override {
        m_enabled = enabled;
        restart();
    }
    bool Enabled() const override { return m_enabled; }

    bool running() const { return m_service && m_enabled && m_interval > 0; }
    // A change of interval or enabling starts a full interval afresh: at time 100, an interval of
    // 50 is due at 150.
    void restart() { m_due = m_service ? m_service->m_now + m_interval : 0; }
    void detach() { m_service = nullptr; }

    int64_t m_due = 0;

private:
    ManualTimerService* m_service;
    int32_t m_interval = 0;
    bool m_enabled = true;
};

ManualTimerService::~ManualTimerService() {
    for (Timer* timer : m_timers) {
        timer->detach();
    }
}

std::unique_ptr<cControlTimer> ManualTimerService::CreateTimer() {
    if (RefuseTimers) {
        return nullptr;
    }
    return std::make_unique<Timer>(this);
}

void ManualTimerService::Advance(int64_t milliseconds) {
    const int64_t end = m_now + std::max<int64_t>(milliseconds, 0);
    for (;;) {
        Timer* next = nullptr;
        for (Timer* timer : m_timers) {
            // The strict comparison lets the timer created first win among those due together.
            if (timer->running() && timer->m_due <= end && (!next || timer->m_due < next->m_due)) {
                next = timer;
            }
        }
        if (!next) {
            break;
        }
        m_now = next->m_due;
        // Set before the handler runs, so that a SetInterval or SetEnabled inside it has the last
        // word.
        next->m_due = m_now + next->Interval();
        // The handler may end this very timer; call a copy.
        const auto handler = next->OnTimer;
        if (handler) {
            handler();
        }
    }
    m_now = end;
}

size_t ManualTimerService::ActiveTimers() const {
    return static_cast<size_t>(
        std::count_if(m_timers.begin(), m_timers.end(), [](const Timer* t) { return t->running(); }));
}
