#pragma once

#include "RasterImage.h"
#include "cPropertyBag.h"

#include <cstdint>
#include <string>

class cControlSite;

// Mouse buttons and shift states as the controls' events carry them.
enum : int16_t { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum : int16_t { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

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
    int32_t ScaleWidth() const { return m_surface.Width(); }
    int32_t ScaleHeight() const { return m_surface.Height(); }
    // Sets the surface's size in pixels and, when it changed, runs Resize.
    void SetSize(int32_t width, int32_t height);

    // Container notifications.
    virtual void InitProperties() {}
    virtual void ReadProperties(const cPropertyBag&) {}
    virtual void WriteProperties(cPropertyBag&) {}
    virtual void Resize() {}
    virtual void Paint() {}
    virtual void Show() {}
    virtual void Hide() {}
    virtual void AmbientChanged(const std::string&) {}
    virtual void MouseDown(int16_t, int16_t, int32_t, int32_t) {}
    virtual void MouseMove(int16_t, int16_t, int32_t, int32_t) {}
    virtual void MouseUp(int16_t, int16_t, int32_t, int32_t) {}
    virtual void MouseLeave() {}
    virtual void Click() {}
    virtual void DblClick() {}
    virtual void KeyDown(int16_t&, int16_t) {}
    virtual void KeyPress(int16_t&) {}
    virtual void KeyUp(int16_t&, int16_t) {}
    virtual void GotFocus() {}
    virtual void LostFocus() {}

    // Late-bound access by property name, as one control reads and sets its siblings'. False when the control
    // has no such property.
    virtual bool GetPropertyByName(const std::string&, PropertyValue&) { return false; }
    virtual bool SetPropertyByName(const std::string&, const PropertyValue&) { return false; }

protected:
    // Shows the surface (through the site; nothing without one).
    void Refresh();
    void PropertyChanged(const std::string& name);
    // The ambient UserMode; True without a site.
    bool UserMode() const;
    virtual void SiteChanged() {}

private:
    std::string m_typeName;
    cControlSite* m_site = nullptr;
    RasterImage m_surface;
};
