#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cStdFont.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* StatusProgId = "krWidgets3.uStatus";

enum enStatusMessageType : int32_t { cmtNormal = 0, cmtCaution = 1, cmtCritical = 2 };

// One message of a status bar.
struct tyStatusMessage {
    int32_t Reference = 0;
    std::string Message;
    bool Interim = false;
    bool Clickable = false;
    int32_t Status = cmtNormal;
};

// The status bar's events, raised after every update with a handler's error ignored.
struct __uStatus {
    Event<> Show;
    Event<> Hide;
};

// A status bar showing the newest of a stack of messages.
class _uStatus : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uStatus";

    // The bar's own font object.
    virtual ComPtr<_StdFont> StatusFont() = 0;
    virtual void SetStatusFont(const ComPtr<_StdFont>& font) = 0;
    // True when the message was stored (an empty text is not); the record is not changed.
    virtual bool AddStatusMessage(tyStatusMessage& Message) = 0;
    // True when a search was made.
    virtual bool RemoveStatusMessages(int32_t Reference, const std::string& Message) = 0;
    virtual bool RemoveAllStatusMessages() = 0;
    virtual void UpdateDisplay() = 0;
    virtual ComPtr<_cGraphicsRenderer> GraphicsRenderer() = 0;
    virtual void SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) = 0;
    virtual __uStatus& Events() = 0;

protected:
    ~_uStatus() = default;
};

} // namespace krWidgets3
