#pragma once

#include "platform/com/ComObject.h"
#include "platform/controlhost/IWallClockUser.h"
#include "widgets/interfaces/_cAutoPlay.h"

#include <functional>
#include <string>

namespace krWidgets3 {

// The seconds since local midnight at the local time now (a date serial), to the millisecond the system clock
// gives: a whole second read from a date serial is not taken for the end of the second before.
double SecondsSinceMidnight(double now);

// The seconds left until the next top of the hour at the local time now (a date serial), from that one
// reading: always above 0 and at most 3600, whatever the hour and the seconds would give read apart.
float SecondsToTopOfHour(double now);

// The auto-play item ("krWidgets3.cAutoPlay"): creatable, not a control.
class cAutoPlay final : public ComObject<_cAutoPlay, IWallClockUser> {
public:
    std::string Reference() override { return m_reference; }
    std::string Caption() override { return m_caption; }
    float Length() override { return m_length; }
    float CueTime() override { return m_cueTime; }
    void LetCueTime(float value) override;
    float NearEndTime() override { return m_nearEndTime; }
    void LetNearEndTime(float value) override;
    void ClearItem() override;
    void SetItem(const std::string& Reference, const std::string& Caption, float Length) override;
    void Check() override;
    __cAutoPlay& Events() override { return m_events; }

    void SetWallClock(std::function<double()> now) override { m_now = std::move(now); }

private:
    void reset();
    void raise(Event<std::string&>& event);
    double now() const;

    std::string m_reference;
    std::string m_caption;
    float m_length = 0;
    float m_nearEndTime = 1;
    float m_cueTime = 5;
    bool m_playRaised = false;
    bool m_nearEndRaised = false;
    bool m_cueRaised = false;
    std::function<double()> m_now;
    __cAutoPlay m_events;
};

} // namespace krWidgets3
