#pragma once

#include "platform/com/ComPtr.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/raster/RasterImage.h"

#include <cstdint>
#include <string>

class cControlSite;
class _DataObject;
class _StdPicture;

// Mouse buttons and shift states as the controls' events carry them.
enum : int16_t { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum : int16_t { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

// Mouse pointers of a surface; vbCustom shows the surface's mouse icon.
enum enMousePointer : int16_t {
    vbDefault = 0,
    vbArrow = 1,
    vbCrosshair = 2,
    vbIbeam = 3,
    vbSizeNESW = 6,
    vbSizeNS = 7,
    vbSizeNWSE = 8,
    vbSizeWE = 9,
    vbUpArrow = 10,
    vbHourglass = 11,
    vbNoDrop = 12,
    vbArrowHourglass = 13,
    vbArrowQuestion = 14,
    vbSizeAll = 15,
    vbCustom = 99,
};

// A control that draws itself into its own pixel image and knows its container only through its site. The
// container calls the notifications below; a control overrides those it handles.
class cDrawnControl {
public:
    explicit cDrawnControl(std::string typeName);
    virtual ~cDrawnControl();
    cDrawnControl(const cDrawnControl&) = delete;
    cDrawnControl& operator=(const cDrawnControl&) = delete;

    const std::string& TypeName() const { return m_typeName; }
    void SetSite(cControlSite* site);
    cControlSite* Site() const { return m_site; }

    RasterImage& Surface() { return m_surface; }
    const RasterImage& Surface() const { return m_surface; }
    // The size the container gave, also where one side is 0 and the surface holds no pixels.
    int32_t ScaleWidth() const { return m_width; }
    int32_t ScaleHeight() const { return m_height; }
    // Sets the surface's size in pixels and, when it changed, runs Resize. New pixels get the back colour.
    void SetSize(int32_t width, int32_t height);
    // The control sizes itself on its container, in twips: the container resizes it and runs the nested
    // Resize before this returns, whether the control is shown or not.
    void SetSizeTwips(double width, double height);

    // What the surface keeps besides its pixels; the container honours them (a disabled surface gets no
    // mouse, key or drop notifications, the pointer and icon show over it, drops reach it in manual drop
    // mode).
    bool Enabled() const { return m_enabled; }
    // A disable ends the gesture under way: the container drops what is left of it and the control runs
    // CancelMode.
    void SetEnabled(bool enabled);
    // An OLE colour; system colours are translated when the surface is filled.
    int32_t BackColour() const { return m_backColour; }
    // Fills the surface with the colour, as a cleared surface shows it.
    void SetBackColour(int32_t colour);
    int16_t MousePointer() const { return m_mousePointer; }
    void SetMousePointer(int16_t pointer);
    ComPtr<_StdPicture> MouseIcon() const;
    void SetMouseIcon(const ComPtr<_StdPicture>& icon);
    int16_t OLEDropMode() const { return m_oleDropMode; }
    void SetOLEDropMode(int16_t mode);

    // Lower-case characters that, with Alt, activate the control; the container sends AccessKeyPress.
    const std::string& AccessKeys() const { return m_accessKeys; }
    // Tells the site of a change.
    void SetAccessKeys(const std::string& keys);

    // Whether the container's form counts the control among its buttons (for the focus and default looks of
    // button-like controls). By type name: the platform's command button and the outside hover command.
    virtual bool ButtonLike() const;

    // Container notifications.
    virtual void InitProperties() {}
    virtual void ReadProperties(const cPropertyBag&) {}
    virtual void WriteProperties(cPropertyBag&) {}
    virtual void Resize() {}
    virtual void Paint() {}
    virtual void Show() {}
    virtual void Hide() {}
    virtual void MouseDown(int16_t, int16_t, int32_t, int32_t) {}
    virtual void MouseMove(int16_t, int16_t, int32_t, int32_t) {}
    virtual void MouseUp(int16_t, int16_t, int32_t, int32_t) {}
    virtual void MouseLeave() {}
    virtual void Click() {}
    virtual void DblClick() {}
    virtual void KeyDown(int16_t&, int16_t) {}
    virtual void KeyPress(int16_t&) {}
    virtual void KeyUp(int16_t&, int16_t) {}
    // The control's access key, or Enter or Escape while it is the container's default or cancel control.
    virtual void AccessKeyPress() {}
    virtual void GotFocus() {}
    virtual void LostFocus() {}
    // The control was disabled: a press, drag or menu of its own under way ends as a release outside would
    // end it, with no mouse event, so that it is in its normal state when it is enabled again.
    virtual void CancelMode() {}
    // The surface's enabled state changed, by the container (its extender) or by the control's own let, after
    // CancelMode on a disable. A control made of widgets of its own passes the state on to them.
    virtual void EnabledChanged() {}
    // Drags over and drops onto the surface, in manual drop mode; X and Y in the surface's pixels.
    virtual void OLEDragOver(const ComPtr<_DataObject>&, int32_t&, int16_t, int16_t, float, float, int16_t) {}
    virtual void OLEDragDrop(const ComPtr<_DataObject>&, int32_t&, int16_t, int16_t, float, float) {}

    // Late-bound access by property name, as one control reads and sets its siblings'. False when the control
    // has no such property.
    virtual bool GetPropertyByName(const std::string&, PropertyValue&) { return false; }
    virtual bool SetPropertyByName(const std::string&, const PropertyValue&) { return false; }
    // A method without arguments called by name; false when the control has no such method.
    virtual bool CallByName(const std::string&) { return false; }

protected:
    // Shows the surface (through the site; nothing without one).
    void Refresh();
    void PropertyChanged(const std::string& name);
    // The ambient UserMode; True without a site.
    bool UserMode() const;
    virtual void SiteChanged() {}

private:
    void surfaceChanged();

    std::string m_typeName;
    cControlSite* m_site = nullptr;
    RasterImage m_surface;
    // Kept apart from the surface, which has no pixels and so no width where its height is 0: a control
    // sized W x 0 must still see its width to take the right minimum-size rule.
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_enabled = true;
    int32_t m_backColour = static_cast<int32_t>(0x8000000F);
    int16_t m_mousePointer = vbDefault;
    ComPtr<IUnknown> m_mouseIcon;
    int16_t m_oleDropMode = 0;
    std::string m_accessKeys;
};
