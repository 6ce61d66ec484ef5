#pragma once

// What hosts of the krWidgets3 library see: its interfaces, records, enumerations and events. Hosts create
// the classes by ProgID (ComHost / CreateObject) and never link the library: a second copy of its code would
// bring a second shared renderer per thread. A control object also offers IDrawnControl, through which a
// container (cControlHostWidget, cHeadlessSite) hosts it. Members throw ComError where they fail.

#include "ComPtr.h"
#include "Event.h"
#include "IDrawnControl.h"
#include "RasterImage.h"
#include "cDataObject.h"
#include "cStdFont.h"
#include "cStdPicture.h"
#include "tyRECT.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* LibraryName = "krWidgets3";
inline constexpr const char* Panel3ProgId = "krWidgets3.uPanel3";
inline constexpr const char* StatusProgId = "krWidgets3.uStatus";
inline constexpr const char* GraRendSvcProgId = "krWidgets3.cGraRendSvc";

// The hover button.
inline constexpr const char* HoverButtonProgId = "krWidgets3.uHoverButton";

enum enGraCtlPresetCols : int32_t {
    gcpCustom = 0,
    gcpGrey = 1,
    gcpBlue = 2,
    gcpStrawberries = 3,
    gcpBanana = 4,
    gcpGreenLeaf = 5,
    gcpOatmeal = 6,
    gcpChocolate = 7,
    gcpMarine = 8,
    gcpGunMetal = 9,
    gcpTavonav2 = 10,
};

enum enGraRenBoxType : int32_t { grbtNormal = 0, grbtCurvedSmall = 1 };

enum enPanel3Style : int32_t { p3sPanel = 0, p3sButton = 1, p3sCheckBox = 2, p3sOption = 3 };

enum enStatusMessageType : int32_t { cmtNormal = 0, cmtCaution = 1, cmtCritical = 2 };

// One message of a status bar.
struct tyStatusMessage {
    int32_t Reference = 0;
    std::string Message;
    bool Interim = false;
    bool Clickable = false;
    int32_t Status = cmtNormal;
};

// The renderer's event; a handler's error is ignored.
struct __cGraphicsRenderer {
    Event<> FactorsChanged;
};

// The drawing engine of the drawn controls as hosts see it. There is one object per renderer: two controls
// drawing with the same renderer hand out the same object. Colours are &HBBGGRR.
class _cGraphicsRenderer : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cGraphicsRenderer";

    virtual void DrawLargeOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual void DrawLargeInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual void DrawCurvedOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual void DrawSmallInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual int32_t MainColour() = 0;
    virtual int32_t InnerColour() = 0;
    virtual int32_t LightColour() = 0;
    virtual void SetCustomFactors(float RedFactor, float GreenFactor, float BlueFactor) = 0;
    virtual void SetToColour(int32_t Colour) = 0;
    virtual void UsePresetFactors(int32_t ColourPreset) = 0;
    virtual enGraCtlPresetCols ColourSet() = 0;
    virtual bool RaiseEvents() = 0;
    virtual void LetRaiseEvents(bool value) = 0;
    virtual ComPtr<_cGraphicsRenderer> DefaultGraphicsRenderer() = 0;
    virtual bool IsGlobalRenderer() = 0;
    virtual int32_t TextColour() = 0;
    virtual void LetTextColour(int32_t value) = 0;
    virtual int32_t InnerTextColour() = 0;
    virtual void LetInnerTextColour(int32_t value) = 0;
    virtual __cGraphicsRenderer& Events() = 0;

protected:
    ~_cGraphicsRenderer() = default;
};

// Hands out the thread's shared renderer and private ones; while a service lives its thread keeps the shared
// renderer (and its colour scheme).
class _cGraRendSvc : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cGraRendSvc";

    virtual ComPtr<_cGraphicsRenderer> DefaultGraphicsRenderer() = 0;
    // A new private renderer on every call.
    virtual ComPtr<_cGraphicsRenderer> NewGraphicsRenderer() = 0;

protected:
    ~_cGraRendSvc() = default;
};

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

// The hover button's enumerations.
enum hcBorderStyle : int32_t { hcsThinBorder = 1, hcsThickBorder = 2, hcsFlatBorder = 3 };
enum hcHAlign : int32_t { hcaLeft = 1, hcaRight = 2, hcaCentre = 3 };
enum hcVAlign : int32_t { hcaTop = 1, hcaBottom = 2, hcaMiddle = 3 };
enum hcOrientation : int32_t { hcoHorizontal = 0, hcoVertical = 1 };
enum hcState : int32_t { hcdown = 2, hcHover = 1, hcNormal = 0 };
enum hcStyle : int32_t { hcButton = 0, hcCheckbox = 1, hcOption = 2 };
enum OLEDropModeConstants : int32_t { odmNone = 0, odmManual = 1 };

// The hover button's events, raised with a handler's error passed on to the raiser. Every argument is by
// reference; X and Y are twips.
struct __uHoverButton {
    Event<> Click;
    Event<> MouseLeave;
    Event<int16_t&, int16_t&, float&, float&> MouseMove;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    // The brush origin of the tiled background picture, asked at every repaint with both 0.
    Event<int32_t&, int32_t&> GetPictureOrg;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&> OLEDragDrop;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&, int16_t&> OLEDragOver;
    Event<int16_t&, int16_t&> KeyDown;
    Event<int16_t&> KeyPress;
    Event<int16_t&, int16_t&> KeyUp;
};

// A drawn button with a hover and a down look, a picture per look, and push-button, check-box or option
// behaviour. Colours are OLE colours; pixel measures are pixels.
class _uHoverButton : public IUnknown {
public:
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
    virtual __uHoverButton& Events() = 0;

protected:
    ~_uHoverButton() = default;
};

} // namespace krWidgets3
