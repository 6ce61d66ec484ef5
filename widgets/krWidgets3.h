#pragma once

// What hosts of the krWidgets3 library see: its interfaces, records, enumerations and events. Hosts create
// the classes by ProgID (ComHost / CreateObject) and never link the library: a second copy of its code would
// bring a second shared renderer per thread. A control object also offers IDrawnControl, through which a
// container (cControlHostWidget, cHeadlessSite) hosts it. Members throw ComError where they fail.

#include "ComPtr.h"
#include "Event.h"
#include "IDrawnControl.h"
#include "IWallClockUser.h"
#include "RasterImage.h"
#include "cDataObject.h"
#include "cStdFont.h"
#include "cStdPicture.h"
#include "tyDateTime.h"
#include "tyRECT.h"

#include <cstdint>
#include <string>
#include <vector>

namespace krWidgets3 {

inline constexpr const char* LibraryName = "krWidgets3";
inline constexpr const char* Panel3ProgId = "krWidgets3.uPanel3";
inline constexpr const char* StatusProgId = "krWidgets3.uStatus";
inline constexpr const char* GraRendSvcProgId = "krWidgets3.cGraRendSvc";
inline constexpr const char* AnimatedGifProgId = "krWidgets3.uAnimatedGif";

inline constexpr const char* TabStrip3ProgId = "krWidgets3.uTabStrip3";
inline constexpr const char* SplitPanelProgId = "krWidgets3.uSplitPanel";

// The clock strip and its auto-play item.
inline constexpr const char* AutoPlayProgId = "krWidgets3.cAutoPlay";
inline constexpr const char* ClockStripProgId = "krWidgets3.uClockStrip";

// The date-range picker.
inline constexpr const char* DateRangeProgId = "krWidgets3.uDateRange";

// The hover button.
inline constexpr const char* HoverButtonProgId = "krWidgets3.uHoverButton";

// Configuration profiles.
inline constexpr const char* ProfilesProgId = "krWidgets3.cProfiles";

// The wizard and its page record.
inline constexpr const char* WizardProgId = "krWidgets3.uWizard";
inline constexpr const char* WizardPageProgId = "krWidgets3.cWizardPage";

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

// ---- The tab strip and the split panel.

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

// The clock strip and its auto-play item.

enum enClockDisplayMode : int32_t { cdmNormal = 0, cdmCountDown = 1, cdmAutoPlay = 2 };

enum enClockDisplaySubTitle : int32_t { cdsNo = 0, cdsDate = 1, cdsAutoPlay = 2 };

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

// The clock strip's events, raised with a handler's error ignored. Click is declared and never raised.
struct __uClockStrip {
    Event<> Click;
    Event<> DblClick;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    Event<> Resize;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&> OLEDragDrop;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&, int16_t&> OLEDragOver;
    Event<enClockDisplayMode&> ClockDisplayModeChanged;
};

// A caption bar with a time box dropped below its right end: the time of day, the countdown to the hour or
// to an auto-play item's start. Sizes are twips; the time of day comes from the container's clock.
class _uClockStrip : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uClockStrip";

    virtual void UpdateDisplay() = 0;
    virtual ComPtr<_StdFont> CaptionFont() = 0;
    virtual void SetCaptionFont(const ComPtr<_StdFont>& font) = 0;
    virtual ComPtr<_StdFont> SubTitleFont() = 0;
    virtual void SetSubTitleFont(const ComPtr<_StdFont>& font) = 0;
    virtual ComPtr<_StdFont> TimeFont() = 0;
    virtual void SetTimeFont(const ComPtr<_StdFont>& font) = 0;
    virtual int32_t CaptionTextColour() = 0;
    virtual void LetCaptionTextColour(int32_t colour) = 0;
    virtual int32_t SubTitleTextColour() = 0;
    virtual void LetSubTitleTextColour(int32_t colour) = 0;
    virtual int32_t TimeTextColour() = 0;
    virtual void LetTimeTextColour(int32_t colour) = 0;
    virtual int32_t DropHeight() = 0;
    virtual int32_t DropWidth() = 0;
    virtual void LetDropWidth(int32_t twips) = 0;
    virtual enClockDisplayMode ClockDisplayMode() = 0;
    virtual void LetClockDisplayMode(enClockDisplayMode mode) = 0;
    virtual bool DisplayTopEdge() = 0;
    virtual void LetDisplayTopEdge(bool value) = 0;
    virtual enClockDisplaySubTitle ClockDisplayCaption() = 0;
    virtual void LetClockDisplayCaption(enClockDisplaySubTitle value) = 0;
    virtual std::string Caption() = 0;
    virtual void LetCaption(const std::string& caption) = 0;
    virtual ComPtr<_cAutoPlay> AutoPlay() = 0;
    virtual void SetAutoPlay(const ComPtr<_cAutoPlay>& item) = 0;
    virtual bool DisplayLogo() = 0;
    virtual void LetDisplayLogo(bool value) = 0;
    virtual ComPtr<_cGraphicsRenderer> GraphicsRenderer() = 0;
    virtual void SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) = 0;
    virtual __uClockStrip& Events() = 0;

protected:
    ~_uClockStrip() = default;
};

// The date-range picker's events, raised with a handler's error ignored.
struct __uDateRange {
    Event<> StartChanged;
    Event<> EndChanged;
    Event<> Resize;
};

// The date-range picker: a start and an end day, each with a whole hour, within an earliest and a latest
// date. Unlike the drawn controls it is made of real widgets when its container is a window. Records are
// tyDateTime (day number, seconds into the day).
class _uDateRange : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uDateRange";

    // True when the tested rows are valid; refreshes their records. Unless SilentMode, a failure shows a
    // message through the container.
    virtual bool CheckDates(bool SilentMode, bool TestStart, bool TestEnd) = 0;
    virtual tyDateTime GetEarliestDate() = 0;
    virtual void SetEarliestDate(const tyDateTime& sdNewValue) = 0;
    virtual tyDateTime GetLatestDate() = 0;
    virtual void SetLatestDate(const tyDateTime& sdNewValue) = 0;
    // A record of zeros when the row is not valid.
    virtual tyDateTime GetStartDate() = 0;
    // The caller's record is clamped into the allowed range in place.
    virtual void SetStartDate(tyDateTime& sdNewValue) = 0;
    virtual tyDateTime GetEndDate() = 0;
    virtual void SetEndDate(tyDateTime& sdNewValue) = 0;
    virtual bool Enabled() = 0;
    virtual void LetEnabled(bool value) = 0;
    virtual int32_t BackColour() = 0;
    virtual void LetBackColour(int32_t colour) = 0;
    virtual int32_t ForeColour() = 0;
    virtual void LetForeColour(int32_t colour) = 0;
    virtual ComPtr<_StdFont> FrameFont() = 0;
    virtual void SetFrameFont(const ComPtr<_StdFont>& font) = 0;
    virtual std::string Caption() = 0;
    virtual void LetCaption(const std::string& caption) = 0;
    virtual __uDateRange& Events() = 0;

protected:
    ~_uDateRange() = default;
};

// The animated GIF display (uAnimatedGif).
enum ScaleGIFConstants : int32_t {
    gfsClip = 0,
    gfsScaleAlways = 1,
    gfsStretch = 2,
    gfsShrinkScaleToFit = 3,
    gfsActualSize = 4,
};

enum AnimationActions : int32_t { gfaStop = 0, gfaPlay = 1, gfaPause = 2, gfaForward = 3, gfaReset = 4 };

enum MirrorConstants : int32_t { gfmNone = 0, gfmHorizontal = 1, gfmVertical = 2, gfmHorAndVer = 3 };

enum DelayModeConstants : int32_t { gfdNone = 0, gfdDelayStartup = 1, gfdDoNotAnimate = 2 };

// A picture the animated GIF display hands out: besides its pixels (the frame as a bitmap) it keeps the GIF
// file it was made from, which the display takes back when the picture is assigned to it.
class _GifPictureFile : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._GifPictureFile";

    virtual std::vector<uint8_t> FileBytes() const = 0;

protected:
    ~_GifPictureFile() = default;
};

// The display's events, raised without a guard: a handler's error reaches the caller, and stops at the
// container where the event comes from a paint or a timer.
struct __uAnimatedGif {
    Event<> Click;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    Event<int16_t&, int16_t&, float&, float&> MouseMove;
    Event<int32_t> FrameChanged;
    Event<> LoopsEnded;
    Event<float, float, bool&> RemoteLoadComplete;
    Event<> RemoteLoadFailure;
};

// Shows an animated GIF. Sizes and positions are in the container's units, offsets in pixels.
class _uAnimatedGif : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uAnimatedGif";

    // The current frame as a one-frame GIF picture; nothing without a GIF. Assigning works at design time.
    virtual ComPtr<_StdPicture> AnimatedGIF() = 0;
    virtual void SetAnimatedGIF(const ComPtr<_StdPicture>& picture) = 0;
    virtual bool Enabled() = 0;
    virtual void LetEnabled(bool value) = 0;
    virtual int32_t FrameCount() = 0;
    virtual void LetFrameCount(int32_t value) = 0;
    virtual int32_t ActualWidth() = 0;
    virtual int32_t ActualHeight() = 0;
    virtual ScaleGIFConstants Stretch() = 0;
    virtual void LetStretch(int32_t value) = 0;
    virtual int32_t MinFrameDelay() = 0;
    virtual void LetMinFrameDelay(int32_t value) = 0;
    virtual int32_t Loops() = 0;
    virtual void LetLoops(int32_t value) = 0;
    virtual int32_t LoopsRemaining() = 0;
    virtual MirrorConstants Mirrored() = 0;
    virtual void LetMirrored(int32_t value) = 0;
    virtual AnimationActions Action() = 0;
    virtual void LetAction(int32_t value) = 0;
    virtual DelayModeConstants DelayAnimation() = 0;
    virtual void LetDelayAnimation(int32_t value) = 0;
    virtual ComPtr<_StdPicture> MouseIcon() = 0;
    virtual void SetMouseIcon(const ComPtr<_StdPicture>& icon) = 0;
    virtual int32_t MousePointer() = 0;
    virtual void LetMousePointer(int32_t pointer) = 0;
    virtual int32_t OffsetX() = 0;
    virtual void LetOffsetX(int32_t value) = 0;
    virtual int32_t OffsetY() = 0;
    virtual void LetOffsetY(int32_t value) = 0;
    virtual bool LoadAnimatedGIF(const std::string& FileName) = 0;
    virtual void Refresh() = 0;
    virtual __uAnimatedGif& Events() = 0;

protected:
    ~_uAnimatedGif() = default;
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


// The wizard and its page record.
enum enWizDirection : int32_t { Forward = 0, Backward = 1 };

// A page's container as the wizard moves it: twips in its parent's coordinates. The host makes one for each
// of its page frames (cWidgetFrame over a widget beside the wizard in the host's window).
class _WizardFrame : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._WizardFrame";

    virtual double Left() = 0;
    virtual void LetLeft(double value) = 0;
    virtual double Top() = 0;
    virtual void LetTop(double value) = 0;
    virtual double Width() = 0;
    virtual double Height() = 0;
    virtual bool Visible() = 0;
    virtual void LetVisible(bool value) = 0;
    // Brings the frame to the front of its siblings.
    virtual void ZOrder() = 0;
    // The object the frame lies in: the wizard for its own welcome and finish frames, none for a frame on the
    // host's form (the form is no object of the library's).
    virtual ComPtr<IUnknown> Parent() = 0;

protected:
    ~_WizardFrame() = default;
};

class _cWizardPage;

// One page of a wizard: its frame, the host's keys for it, its headline and the looks of the navigation
// buttons while it shows. Data only; the wizard reads it each time it shows the page.
class _cWizardPage : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cWizardPage";

    virtual ComPtr<_WizardFrame> PageFrame() = 0;
    virtual void SetPageFrame(const ComPtr<_WizardFrame>& value) = 0;
    virtual int32_t PageReference() = 0;
    virtual void LetPageReference(int32_t value) = 0;
    virtual std::string UserData() = 0;
    virtual void LetUserData(const std::string& value) = 0;
    virtual bool BackVisible() = 0;
    virtual void LetBackVisible(bool value) = 0;
    virtual bool BackEnabled() = 0;
    virtual void LetBackEnabled(bool value) = 0;
    virtual std::string BackCaption() = 0;
    virtual void LetBackCaption(const std::string& value) = 0;
    virtual bool BackDefault() = 0;
    virtual void LetBackDefault(bool value) = 0;
    virtual bool BackCancel() = 0;
    virtual void LetBackCancel(bool value) = 0;
    virtual bool NextVisible() = 0;
    virtual void LetNextVisible(bool value) = 0;
    virtual bool NextEnabled() = 0;
    virtual void LetNextEnabled(bool value) = 0;
    virtual std::string NextCaption() = 0;
    virtual void LetNextCaption(const std::string& value) = 0;
    virtual bool NextDefault() = 0;
    virtual void LetNextDefault(bool value) = 0;
    virtual bool NextCancel() = 0;
    virtual void LetNextCancel(bool value) = 0;
    virtual bool CancelVisible() = 0;
    virtual void LetCancelVisible(bool value) = 0;
    virtual bool CancelEnabled() = 0;
    virtual void LetCancelEnabled(bool value) = 0;
    virtual std::string CancelCaption() = 0;
    virtual void LetCancelCaption(const std::string& value) = 0;
    virtual bool CancelDefault() = 0;
    virtual void LetCancelDefault(bool value) = 0;
    virtual bool CancelCancel() = 0;
    virtual void LetCancelCancel(bool value) = 0;
    virtual std::string Headline() = 0;
    virtual void LetHeadline(const std::string& value) = 0;
    virtual std::string SubHeadline() = 0;
    virtual void LetSubHeadline(const std::string& value) = 0;
    virtual ComPtr<_StdPicture> PageIcon() = 0;
    virtual void SetPageIcon(const ComPtr<_StdPicture>& value) = 0;
    // A new record with the same fields, the frame and icon shared, belonging to no wizard.
    virtual ComPtr<_cWizardPage> Copy() = 0;

protected:
    ~_cWizardPage() = default;
};

// The wizard's events, each raised with a handler's error ignored. Every argument is by reference.
struct __uWizard {
    Event<> HelpClicked;
    // A handler may set Cancel, hand in another NextPage (or none) and change Direction.
    Event<ComPtr<_cWizardPage>&, ComPtr<_cWizardPage>&, enWizDirection&, bool&> PageChanging;
    Event<ComPtr<_cWizardPage>&, enWizDirection&> PageChanged;
    Event<bool&> Finished;
};

// A wizard frame: welcome page, the host's pages in the order added, finish page. Left and Top are the
// control's place in its container (twips, the extender's), where the host's page frames rest while shown.
class _uWizard : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uWizard";

    virtual bool DisplayPage(ComPtr<_cWizardPage>& clsPage, enWizDirection& Direction) = 0;
    virtual bool AddPage(ComPtr<_cWizardPage>& clsPage) = 0;
    virtual ComPtr<_cWizardPage> FindPage(int32_t PageReference, std::string& UserData) = 0;
    // The error of a stored "SkipIntro" outside 0 to 2 (380) reaches the caller after the sizing.
    virtual void StartWizard() = 0;
    virtual void MoveBackPage() = 0;
    virtual void MoveNextPage() = 0;
    virtual void ClearPages() = 0;
    virtual std::string WelcomeHeadline() = 0;
    virtual void LetWelcomeHeadline(const std::string& value) = 0;
    virtual std::string WelcomeSubHeadline() = 0;
    virtual void LetWelcomeSubHeadline(const std::string& value) = 0;
    virtual std::string FinishHeadline() = 0;
    virtual void LetFinishHeadline(const std::string& value) = 0;
    virtual std::string FinishSubHeadline() = 0;
    virtual void LetFinishSubHeadline(const std::string& value) = 0;
    virtual ComPtr<_StdPicture> DefaultPageIcon() = 0;
    virtual void SetDefaultPageIcon(const ComPtr<_StdPicture>& value) = 0;
    virtual ComPtr<_cWizardPage> CurrentPage() = 0;
    virtual ComPtr<_cWizardPage> GetFirstPage() = 0;
    virtual ComPtr<_cWizardPage> GetLastPage() = 0;
    virtual bool HelpVisible() = 0;
    virtual void LetHelpVisible(bool value) = 0;
    virtual std::string SkipIntroRegKey() = 0;
    virtual void LetSkipIntroRegKey(const std::string& value) = 0;
    virtual bool CancelEnabled() = 0;
    virtual void LetCancelEnabled(bool value) = 0;
    virtual bool NextEnabled() = 0;
    virtual void LetNextEnabled(bool value) = 0;
    virtual bool BackEnabled() = 0;
    virtual void LetBackEnabled(bool value) = 0;
    virtual ComPtr<_StdPicture> StartSideBanner() = 0;
    virtual void SetStartSideBanner(const ComPtr<_StdPicture>& value) = 0;
    virtual ComPtr<_StdPicture> FinishSideBanner() = 0;
    virtual void SetFinishSideBanner(const ComPtr<_StdPicture>& value) = 0;
    // The control's place in its container, twips.
    virtual double Left() = 0;
    virtual void LetLeft(double value) = 0;
    virtual double Top() = 0;
    virtual void LetTop(double value) = 0;
    virtual __uWizard& Events() = 0;

protected:
    ~_uWizard() = default;
};

} // namespace krWidgets3
