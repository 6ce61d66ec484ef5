/*
 * Sets out what a host can ask of the hover button: its enumerations, its events and an abstract
 * interface without data. Calls run from the host to the button through the interface, and back to
 * the host through the events, whose struct the host gets from Events to attach its handlers. Set
 * marks a setter that takes an object held by ComPtr, Let one that takes a plain value. Property
 * getters are not const, so a const pointer to the interface cannot read them.
 */
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cDataObject.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

// Names the class, while IID below names the interface; the two strings differ only by the
// underscore, so take care not to swap them.
inline constexpr const char* HoverButtonProgId = "krWidgets3.uHoverButton";

// The hover button's enumerations.
enum hcBorderStyle : int32_t { hcsThinBorder = 1, hcsThickBorder = 2, hcsFlatBorder = 3 };
// Both alignment enumerations begin at 1, so a zeroed variable holds no named alignment, and a
// switch over the three names does not cover it. The orientation, state and style enumerations do
// have a name for 0.
enum hcHAlign : int32_t { hcaLeft = 1, hcaRight = 2, hcaCentre = 3 };
enum hcVAlign : int32_t { hcaTop = 1, hcaBottom = 2, hcaMiddle = 3 };
enum hcOrientation : int32_t { hcoHorizontal = 0, hcoVertical = 1 };
// Listed from the highest value down: 0 is normal, 1 hover and 2 down, so a comparison by number
// ranks down above hover.
enum hcState : int32_t { hcdown = 2, hcHover = 1, hcNormal = 0 };
enum hcStyle : int32_t { hcButton = 0, hcCheckbox = 1, hcOption = 2 };
enum OLEDropModeConstants : int32_t { odmNone = 0, odmManual = 1 };

// The hover button's events, raised with a handler's error passed on to the raiser. Every argument is by
// reference; X and Y are twips.
struct __uHoverButton {
    Event<> Click;
    Event<> MouseLeave;
    // Button, shift, X and Y, in that order. At 96 dpi a pixel is 15 twips, so a point 10 pixels
    // from the left has X = 150. The three mouse events share one signature, so the compiler does
    // not notice a handler attached to the wrong one.
    Event<int16_t&, int16_t&, float&, float&> MouseMove;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    // The brush origin of the tiled background picture, asked at every repaint with both 0.
    Event<int32_t&, int32_t&> GetPictureOrg;
    // The second argument is the drop effect, which a handler can write to. OLEDragOver has the
    // same list with the drag state added at the end.
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&> OLEDragDrop;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&, int16_t&> OLEDragOver;
    // Key first, then shift; KeyPress has just the character. A handler that writes to the key
    // changes the raiser's variable.
    Event<int16_t&, int16_t&> KeyDown;
    Event<int16_t&> KeyPress;
    Event<int16_t&, int16_t&> KeyUp;
};

// A drawn button with a hover and a down look, a picture per look, and push-button, check-box or option
// behaviour. Colours are OLE colours; pixel measures are pixels.
class _uHoverButton : public IUnknown {
public:
    // Asked for by text, so a changed string is a different interface to whoever still uses the
    // old one.
    static constexpr const char* IID = "krWidgets3._uHoverButton";

    virtual hcHAlign AlignTextH() = 0;
    virtual void LetAlignTextH(hcHAlign value) = 0;
    virtual hcVAlign AlignTextV() = 0;
    virtual void LetAlignTextV(hcVAlign value) = 0;
    virtual hcHAlign AlignPictureH() = 0;
    virtual void LetAlignPictureH(hcHAlign value) = 0;
    virtual hcOrientation Orientation() = 0;
    virtual void LetOrientation(hcOrientation value) = 0;
    virtual hcVAlign AlignPictureV() = 0;
    virtual void LetAlignPictureV(hcVAlign value) = 0;
    // An OLE colour may name a system colour instead of holding &HBBGGRR: 0x8000000F is the button
    // face. Such a value is negative in an int32_t, so a negative number is not an error here.
    virtual int32_t BorderFillColour() = 0;
    virtual void LetBorderFillColour(int32_t value) = 0;
    virtual int32_t BorderDownFillColour() = 0;
    virtual void LetBorderDownFillColour(int32_t value) = 0;
    virtual uint8_t BorderFillTransparency() = 0;
    virtual void LetBorderFillTransparency(uint8_t value) = 0;
    virtual int32_t BorderColour() = 0;
    virtual void LetBorderColour(int32_t value) = 0;
    virtual ComPtr<_StdFont> Font() = 0;
    virtual void SetFont(const ComPtr<_StdFont>& font) = 0;
    virtual int32_t Margin() = 0;
    virtual void LetMargin(int32_t value) = 0;
    virtual bool MoveContentsOnDown() = 0;
    virtual void LetMoveContentsOnDown(bool value) = 0;
    virtual bool UseMaskColour() = 0;
    virtual void LetUseMaskColour(bool value) = 0;
    virtual int32_t MaskColour() = 0;
    virtual void LetMaskColour(int32_t value) = 0;
    virtual int32_t ForeColour() = 0;
    virtual void LetForeColour(int32_t value) = 0;
    virtual int32_t TextSpacing() = 0;
    virtual void LetTextSpacing(int32_t value) = 0;
    // Can return 0, which has no enumerator, because the setter accepts it; code that switches on
    // the result needs a case for it.
    virtual hcBorderStyle BorderStyle() = 0;
    // Refuses a value outside 0 to 3 with error 380 (invalid property value); nothing changes then.
    virtual void LetBorderStyle(const hcBorderStyle& value) = 0;
    virtual bool BorderPopup() = 0;
    virtual void LetBorderPopup(bool value) = 0;
    virtual bool ShowBorders() = 0;
    virtual void LetShowBorders(bool value) = 0;
    virtual bool ShowFocusRect() = 0;
    virtual void LetShowFocusRect(bool value) = 0;
    virtual bool HighlightText() = 0;
    virtual void LetHighlightText(bool value) = 0;
    virtual int32_t HighlightTextColour() = 0;
    virtual void LetHighlightTextColour(int32_t value) = 0;
    virtual ComPtr<_StdPicture> Picture() = 0;
    virtual void SetPicture(const ComPtr<_StdPicture>& picture) = 0;
    virtual ComPtr<_StdPicture> HovPicture() = 0;
    virtual void SetHovPicture(const ComPtr<_StdPicture>& picture) = 0;
    virtual ComPtr<_StdPicture> DownPicture() = 0;
    virtual void SetDownPicture(const ComPtr<_StdPicture>& picture) = 0;
    virtual ComPtr<_StdPicture> BGPicture() = 0;
    virtual void SetBGPicture(const ComPtr<_StdPicture>& picture) = 0;
    virtual std::string Caption() = 0;
    virtual void LetCaption(const std::string& value) = 0;
    virtual bool XPThemed() = 0;
    virtual void LetXPThemed(bool value) = 0;
    virtual uint8_t AlphaTransparency() = 0;
    virtual void LetAlphaTransparency(uint8_t value) = 0;
    virtual int32_t DownTextColour() = 0;
    virtual void LetDownTextColour(int32_t value) = 0;
    virtual bool Enabled() = 0;
    virtual void LetEnabled(bool value) = 0;
    virtual int32_t BackColour() = 0;
    virtual void LetBackColour(int32_t value) = 0;
    virtual hcStyle Style() = 0;
    virtual void LetStyle(hcStyle value) = 0;
    virtual bool Value() = 0;
    virtual void LetValue(bool value) = 0;
    virtual OLEDropModeConstants OLEDropMode() = 0;
    virtual void LetOLEDropMode(OLEDropModeConstants value) = 0;
    // Reads again whether a button-like control of the parent form has the focus, and repaints.
    virtual void Refresh() = 0;
    // A reference and not a ComPtr: it does not keep the button alive.
    virtual __uHoverButton& Events() = 0;

protected:
    // Protected, so nobody can delete the button through an interface pointer; its life is
    // governed by the reference count.
    ~_uHoverButton() = default;
};

} // namespace krWidgets3
