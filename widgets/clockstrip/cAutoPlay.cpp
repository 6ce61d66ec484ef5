/*
 * Holds one item that is to end at the top of the hour and raises Cue, NearEnd and Play as the
 * time left nears its length. SetItem and ClearItem pass through reset and then raise Changed;
 * Check, called from outside or by the two time setters, compares one clock reading with the
 * length. Handlers get local copies, and a reference to the object is held while they run.
 */
#include "widgets/clockstrip/cAutoPlay.h"

#include "platform/utility/cDateTimeUtility.h"

#include <algorithm>
#include <cmath>

namespace krWidgets3 {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr const char* kCaptionPrefix = "AP: ";

} // namespace

// The hour comes from the same reading as the seconds: read apart, a top of the hour falling between the two
// readings would give a negative time left and an early Play.
double SecondsSinceMidnight(double now) {
    const double seconds = std::round((now - std::floor(now)) * kSecondsPerDay * 1000.0) / 1000.0;
    // A time within half a millisecond of midnight rounds to 86400 and becomes 0, so the hour
    // after it counts from 3600.
    return seconds >= kSecondsPerDay ? 0.0 : std::max(seconds, 0.0);
}

float SecondsToTopOfHour(double now) {
    const double seconds = SecondsSinceMidnight(now);
    const double hour = std::min(std::floor(seconds / 3600.0), 23.0);
    return static_cast<float>((hour + 1) * 3600.0 - seconds);
}

void cAutoPlay::LetCueTime(float value) {
    m_cueTime = value;
    Check();
}

void cAutoPlay::LetNearEndTime(float value) {
    m_nearEndTime = value;
    Check();
}

void cAutoPlay::reset() {
    m_reference.clear();
    m_caption.clear();
    m_length = 0;
    m_playRaised = false;
    m_nearEndRaised = false;
    m_cueRaised = false;
}

void cAutoPlay::ClearItem() {
    const ComPtr<_cAutoPlay> keep(this);
    reset();
    std::string reference;
    std::string caption;
    float length = 0;
    m_events.Changed.RaiseGuarded(reference, caption, length);
}

void cAutoPlay::SetItem(const std::string& Reference, const std::string& Caption, float Length) {
    if (Reference.empty()) {
        return;
    }
    const ComPtr<_cAutoPlay> keep(this);
    reset();
    m_reference = Reference;
    // The stored caption carries the prefix, while Changed hands out the bare one.
    m_caption = kCaptionPrefix + Caption;
    m_length = Length;
    std::string reference = Reference;
    std::string caption = Caption;
    float length = Length;
    m_events.Changed.RaiseGuarded(reference, caption, length);
}

double cAutoPlay::now() const {
    return m_now ? m_now() : DateTimeUtility.Now();
}

void cAutoPlay::raise(Event<std::string&>& event) {
    const ComPtr<_cAutoPlay> keep(this);
    std::string reference = m_reference;
    event.RaiseGuarded(reference);
}

void cAutoPlay::Check() {
    const float remaining = SecondsToTopOfHour(now());
    if (!(m_length > 0)) {
        return;
    }
    if (remaining > m_length) {
        // With length 180 and the default margins, Cue can come from 185 seconds left, NearEnd
        // from 181 and Play from 180; each comes once until reset.
        if (remaining <= static_cast<float>(m_length + m_nearEndTime)) {
            if (!m_nearEndRaised) {
                m_nearEndRaised = true;
                raise(m_events.NearEnd);
            }
        } else if (remaining <= static_cast<float>(m_length + m_cueTime) && !m_cueRaised) {
            m_cueRaised = true;
            raise(m_events.Cue);
        }
    } else if (!m_playRaised) {
        m_playRaised = true;
        raise(m_events.Play);
    }
}

} // namespace krWidgets3
