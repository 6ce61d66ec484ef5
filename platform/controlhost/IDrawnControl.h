#pragma once

#include "platform/com/IUnknown.h"

class cDrawnControl;

// Offered by every control object of a control library: the drawn control behind the object, for the
// container that hosts it. The control lives as long as the object.
class IDrawnControl : public IUnknown {
public:
    static constexpr const char* IID = "controlhost.IDrawnControl";

    virtual cDrawnControl& DrawnControl() = 0;

protected:
    ~IDrawnControl() = default;
};
