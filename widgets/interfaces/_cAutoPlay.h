#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"

#include <string>

namespace krWidgets3 {

inline constexpr const char* AutoPlayProgId = "krWidgets3.cAutoPlay";

// The auto-play item's events, raised with a handler's error ignored. Changed carries the caption without
// the "AP: " prefix.
struct __cAutoPlay {
    Event<std::string&, std::string&, float&> Changed;
    Event<std::string&> Play;
    Event<std::string&> NearEnd;
    Event<std::string&> Cue;
};

// A back-timed item, to be started so that it ends at the next top of the hour. Events come only from Check,
// which the host calls. The object also offers IWallClockUser, so a host (a test) can fix its clock.
class _cAutoPlay : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cAutoPlay";

    virtual std::string Reference() = 0;
    // With the "AP: " prefix.
    virtual std::string Caption() = 0;
    virtual float Length() = 0;
    virtual float CueTime() = 0;
    virtual void LetCueTime(float value) = 0;
    virtual float NearEndTime() = 0;
    virtual void LetNearEndTime(float value) = 0;
    virtual void ClearItem() = 0;
    virtual void SetItem(const std::string& Reference, const std::string& Caption, float Length) = 0;
    virtual void Check() = 0;
    virtual __cAutoPlay& Events() = 0;

protected:
    ~_cAutoPlay() = default;
};

} // namespace krWidgets3
