#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

class TextEngine;
class cDrawnControl;
class cExtender;
class cTimerService;
class cVisualStyle;
class RasterImage;
struct cAmbientProperties;

// One entry of a control's popup menu. An entry whose text is "-" is a separator; "&" marks the access key.
struct cMenuEntry {
    std::string Text;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
};

// What a drawn control asks of the container that holds it.
class cControlSite {
public:
    virtual ~cControlSite() = default;

    virtual const cAmbientProperties& Ambient() const = 0;
    // None when the container gives the control no extender.
    virtual cExtender* Extender() = 0;
    // A persisted property changed, so the container's copy is out of date.
    virtual void PropertyChanged(const std::string& name) = 0;
    // The control's surface holds a new picture that should be shown.
    virtual void Refresh() = 0;
    // The controls of the same parent, this one included.
    virtual std::vector<cDrawnControl*> ParentControls() = 0;
    virtual cTimerService& Timers() = 0;
    virtual TextEngine& Text() = 0;

    // The control asks for its size in twips; the container resizes it and the control's Resize runs before
    // this returns. By default the container takes the size as it is (15 twips to the pixel).
    virtual void ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips);
    // The surface's enabled state, pointer, icon or drop mode changed.
    virtual void SurfaceChanged() {}

    // Shows the entries as a popup menu at the control's pixel (x, y). The index of the chosen entry reaches
    // chosen after the menu has closed; nothing does when the menu is closed without a choice. By default
    // the container shows no menu.
    virtual void PopupMenu(const std::vector<cMenuEntry>& entries, int32_t x, int32_t y,
                           std::function<void(int32_t)> chosen);
    // The local time of day as a date serial (days since 30 December 1899). The system clock by default;
    // a container may give another.
    virtual double Now();
    // The window a control made of real widgets places its own child widgets in; none without a window.
    // Such a control follows the focus among its widgets itself.
    virtual QWidget* HostWidget() { return nullptr; }
    // A message box on the control's behalf, shown by the host (the library's own message boxes have no
    // presenter of the host's). By default the host process's MsgBox.
    virtual int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title);
    // For button-like controls.
    // Every control of the parent form, in every frame of it, this one included.
    virtual std::vector<cDrawnControl*> FormControls() { return ParentControls(); }
    // Whether the parent form's active control is button-like (a push button or a hover button).
    virtual bool ActiveControlIsButton() { return false; }
    // The container's push-button look; none when it offers no visual style.
    virtual cVisualStyle* VisualStyle() { return nullptr; }
    // The parent form's own background (without its other controls) under the control, w x h pixels from
    // the control's top-left corner; false when the container cannot give it.
    virtual bool ParentBackground(cDrawnControl&, RasterImage&) { return false; }
    // The control gives up the mouse capture of the current press: while the button stays down the container
    // reports the pointer leaving the control and drops a release outside it.
    virtual void ReleaseCapture() {}
    // The control's access keys or its default/cancel role changed.
    virtual void AccessKeysChanged() {}
};
