#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"

#include <cstdint>

namespace krWidgets3 {

inline constexpr const char* SplitPanelProgId = "krWidgets3.uSplitPanel";

// A place on the host's form in twips, from the control's own top-left corner.
struct tyPOSITION {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const tyPOSITION&) const = default;
};

// The split panel's event, raised at the end of every repaint with a handler's error ignored.
struct __uSplitPanel {
    Event<> VerticalSeparatorMoved;
};

// Two sunken panels side by side in one frame, divided by a separator the user drags. Sizes are twips.
class _uSplitPanel : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uSplitPanel";

    virtual void UpdateDisplay() = 0;
    virtual int32_t MinLeftWidth() = 0;
    virtual void LetMinLeftWidth(int32_t twips) = 0;
    virtual int32_t MinRightWidth() = 0;
    virtual void LetMinRightWidth(int32_t twips) = 0;
    // The panels as last drawn; all 0 before the first repaint.
    virtual tyPOSITION LeftPanel() = 0;
    virtual tyPOSITION RightPanel() = 0;
    virtual int32_t SeparatorPosition() = 0;
    virtual void LetSeparatorPosition(int32_t twips) = 0;
    virtual int32_t SeparatorWidth() = 0;
    virtual void LetSeparatorWidth(int32_t twips) = 0;
    virtual bool VerticalSepMoveable() = 0;
    virtual void LetVerticalSepMoveable(bool value) = 0;
    virtual ComPtr<_cGraphicsRenderer> GraphicsRenderer() = 0;
    virtual void SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) = 0;
    virtual __uSplitPanel& Events() = 0;

protected:
    ~_uSplitPanel() = default;
};

} // namespace krWidgets3
