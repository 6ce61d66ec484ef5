#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

class TextEngine;
class cButtonSite;
class cDrawnControl;
class cExtender;
class cTimerService;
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
    // The control's access keys changed.
    virtual void AccessKeysChanged() {}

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
    // What the container offers button-like controls; none when it offers nothing of that.
    virtual cButtonSite* ButtonSite() { return nullptr; }
};
