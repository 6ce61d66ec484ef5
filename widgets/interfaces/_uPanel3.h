#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cDataObject.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* Panel3ProgId = "krWidgets3.uPanel3";

enum enPanel3Style : int32_t { p3sPanel = 0, p3sButton = 1, p3sCheckBox = 2, p3sOption = 3 };

// The panel's events, all raised with a handler's error ignored. Every argument is by reference. X and Y are
// the panel's pixels, except for the drag events in a container whose scale units are twips.
struct __uPanel3 {
    Event<> Click;
    Event<> DblClick;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseMove;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    Event<> Resize;
    Event<> PressedDown;
    Event<> ReleasedUp;
    Event<int32_t&> OLECompleteDrag;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&> OLEDragDrop;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&, int16_t&> OLEDragOver;
    Event<int32_t&, bool&> OLEGiveFeedback;
    Event<ComPtr<_DataObject>&, int16_t&> OLESetData;
    Event<ComPtr<_DataObject>&, int32_t&> OLEStartDrag;
};

// The panel: a bevelled box with an optional picture and caption, acting as a panel, push button, check box
// or option button. Members in their interface order; get is Name, let LetName, set (objects) SetName.
class _uPanel3 : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uPanel3";

    virtual void UpdateDisplay() = 0;
    virtual ComPtr<_StdFont> Font() = 0;
    virtual void SetFont(const ComPtr<_StdFont>& font) = 0;
    virtual std::string Caption() = 0;
    virtual void LetCaption(const std::string& caption) = 0;
    virtual int32_t TextColour() = 0;
    virtual void LetTextColour(int32_t colour) = 0;
    virtual int32_t InnerTextColour() = 0;
    virtual void LetInnerTextColour(int32_t colour) = 0;
    virtual int32_t PressedInnerColour() = 0;
    virtual void LetPressedInnerColour(int32_t colour) = 0;
    virtual int32_t UnPressedInnerColour() = 0;
    virtual void LetUnPressedInnerColour(int32_t colour) = 0;
    virtual enPanel3Style Style() = 0;
    virtual void LetStyle(enPanel3Style style) = 0;
    virtual int32_t Value() = 0;
    virtual void LetValue(int32_t value) = 0;
    virtual bool DisplayPressedBevel() = 0;
    virtual void LetDisplayPressedBevel(bool value) = 0;
    virtual bool DisplayUnPressedBevel() = 0;
    virtual void LetDisplayUnPressedBevel(bool value) = 0;
    virtual bool Enabled() = 0;
    virtual void LetEnabled(bool value) = 0;
    virtual ComPtr<_StdPicture> Picture() = 0;
    virtual void SetPicture(const ComPtr<_StdPicture>& picture) = 0;
    virtual void Press() = 0;
    virtual int32_t OLEDropMode() = 0;
    virtual void LetOLEDropMode(int32_t mode) = 0;
    virtual int32_t MousePointer() = 0;
    virtual void LetMousePointer(int32_t pointer) = 0;
    virtual ComPtr<_StdPicture> MouseIcon() = 0;
    // The set accessor of MousePointer: the picture becomes the mouse icon.
    virtual void SetMousePointer(const ComPtr<_StdPicture>& icon) = 0;
    virtual ComPtr<_cGraphicsRenderer> GraphicsRenderer() = 0;
    virtual void SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) = 0;
    virtual enGraRenBoxType BoxType() = 0;
    virtual void LetBoxType(enGraRenBoxType type) = 0;
    virtual bool UseMaskColour() = 0;
    virtual void LetUseMaskColour(bool value) = 0;
    virtual int32_t MaskColour() = 0;
    virtual void LetMaskColour(int32_t colour) = 0;
    virtual __uPanel3& Events() = 0;

protected:
    ~_uPanel3() = default;
};

} // namespace krWidgets3
