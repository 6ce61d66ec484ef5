/*
 * Runs control timers on QTimer, ticking from Qt's event loop. The setters store their value and
 * call apply, which starts or stops the QTimer from both. OnTimer is read at each tick, so it may
 * be replaced between ticks.
 */
#include "platform/controlhost/QtTimerService.h"

#include <QTimer>

namespace {

class QtControlTimer : public cControlTimer {
public:
    QtControlTimer() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A handler may end the timer's owner; keep the handler alive for this call.
            const auto handler = OnTimer;
            if (handler) {
                handler();
            }
        });
    }
    void SetInterval(int32_t milliseconds) override {
        m_interval = milliseconds;
        apply();
    }
    int32_t Interval() const override { return m_interval; }
    void SetEnabled(bool enabled) override {
        m_enabled = enabled;
        apply();
    }
    bool Enabled() const override { return m_enabled; }

private:
    void apply() {
        // QTimer would take 0 as a tick on every pass of the event loop; here it means stopped.
        if (m_enabled && m_interval > 0) {
            m_timer.start(m_interval);
        } else {
            m_timer.stop();
        }
    }

    QTimer m_timer;
    int32_t m_interval = 0;
    bool m_enabled = true;
};

} // namespace

std::unique_ptr<cControlTimer> QtTimerService::CreateTimer() {
    return std::make_unique<QtControlTimer>();
}
