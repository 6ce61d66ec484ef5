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

// Configuration profiles.
inline constexpr const char* ProfilesProgId = "krWidgets3.cProfiles";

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

// Configuration profiles: which one a host uses, their manager, their count, the multiple-profile switch and
// a profile's description. ParentForm is accepted and not used; the dialogs are shown without an owner.
class _cProfiles : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cProfiles";

    // "Profile1" for a new object; an empty name is stored as "Profile1".
    virtual std::string ProfileName() = 0;
    virtual void LetProfileName(const std::string& name) = 0;
    // "Profile1" while the switch is off; otherwise the chosen name, "" when the user cancelled.
    virtual std::string GetProfileName(const std::string& DataLocationRegKey = "",
                                       const ComPtr<IUnknown>& ParentForm = {}) = 0;
    virtual void ManageProfiles(const std::string& DataLocationRegKey = "",
                                const ComPtr<IUnknown>& ParentForm = {}) = 0;
    virtual int16_t NumberProfiles() = 0;
    virtual bool MultipleProfilesEnabled() = 0;
    virtual void LetMultipleProfilesEnabled(bool enabled) = 0;
    // The stored description without outer spaces; the name itself when none is stored.
    virtual std::string GetProfileDescription(const std::string& ProfileName) = 0;

protected:
    ~_cProfiles() = default;
};

} // namespace krWidgets3
