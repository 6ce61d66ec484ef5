#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cStdFont.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* TabStrip3ProgId = "krWidgets3.uTabStrip3";

// The edge of the strip along which its tabs lie.
enum enTabStripOrientation : int32_t { tsoLeft = 1, tsoRight = 2, tsoTop = 3, tsoBottom = 4 };

// The tab strip's events, all raised with a handler's error ignored. Every argument is by reference; X and Y
// are the strip's pixels. Click carries the tab selected before; a change to it is not used.
struct __uTabStrip3 {
    Event<int16_t&> Click;
    Event<> DblClick;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    Event<> Resize;
};

// A row of 1 to 100 tabs along one edge, one of them selected.
class _uTabStrip3 : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uTabStrip3";

    virtual void UpdateDisplay() = 0;
    virtual ComPtr<_StdFont> Font() = 0;
    virtual void SetFont(const ComPtr<_StdFont>& font) = 0;
    virtual int32_t TextColour() = 0;
    virtual void LetTextColour(int32_t colour) = 0;
    virtual int16_t Tabs() = 0;
    virtual void LetTabs(int16_t tabs) = 0;
    // The empty text, and no change, for an index outside 1 to Tabs.
    virtual std::string TabCaption(int16_t Index) = 0;
    virtual void LetTabCaption(int16_t Index, const std::string& caption) = 0;
    // The selected tab's caption.
    virtual std::string Caption() = 0;
    virtual void LetCaption(const std::string& caption) = 0;
    virtual int16_t SelectedTab() = 0;
    virtual void LetSelectedTab(int16_t tab) = 0;
    virtual int32_t TabSize() = 0;
    virtual void LetTabSize(int32_t size) = 0;
    virtual enTabStripOrientation TabOrientation() = 0;
    virtual void LetTabOrientation(enTabStripOrientation orientation) = 0;
    virtual bool DisplayOppositeEdge() = 0;
    virtual void LetDisplayOppositeEdge(bool value) = 0;
    virtual ComPtr<_cGraphicsRenderer> GraphicsRenderer() = 0;
    virtual void SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) = 0;
    virtual __uTabStrip3& Events() = 0;

protected:
    ~_uTabStrip3() = default;
};

} // namespace krWidgets3
