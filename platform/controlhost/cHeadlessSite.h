#pragma once

#include "platform/controlhost/ManualTimerService.h"
#include "platform/controlhost/cAmbientProperties.h"
#include "platform/controlhost/cButtonSite.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cExtender.h"
#include "platform/raster/FakeTextEngine.h"
#include "platform/raster/RasterImage.h"

#include <optional>
#include <string>
#include <vector>

// A container without a window: it keeps what it is told, so that tests (and tools) can drive a control.
// Timers are driven by hand and text is the fixed-cell fake unless others are given.
class cHeadlessSite : public cControlSite, public cButtonSite {
public:
    explicit cHeadlessSite(cTimerService* timers = nullptr, TextEngine* text = nullptr);

    const cAmbientProperties& Ambient() const override { return AmbientValues; }
    cExtender* Extender() override { return HasExtender ? &ExtenderValues : nullptr; }
    void PropertyChanged(const std::string& name) override { ChangedProperties.push_back(name); }
    void Refresh() override { ++RefreshCount; }
    std::vector<cDrawnControl*> ParentControls() override { return Siblings; }
    cTimerService& Timers() override { return *m_timers; }
    TextEngine& Text() override { return *m_text; }
    // Keeps the size in the extender, then sizes the control.
    void ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) override {
        ExtenderValues.Width = widthTwips;
        ExtenderValues.Height = heightTwips;
        cControlSite::ResizeControl(control, widthTwips, heightTwips);
    }
    void SurfaceChanged() override { ++SurfaceChangeCount; }
    // Records the message and answers with the style's default button.
    int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title) override;

    // Keeps the menu (it stays "open" until ChooseMenuEntry or CloseMenu).
    void PopupMenu(const std::vector<cMenuEntry>& entries, int32_t x, int32_t y,
                   std::function<void(int32_t)> chosen) override;
    // FixedNow when set, else the system clock.
    double Now() override;

    // The menu shown last is closed with the entry chosen; false when no menu is open.
    bool ChooseMenuEntry(int32_t index);
    void CloseMenu();
    cButtonSite* ButtonSite() override { return this; }
    std::vector<cDrawnControl*> FormControls() override {
        return FormSiblings.empty() ? Siblings : FormSiblings;
    }
    bool ActiveControlIsButton() override { return ActiveIsButton; }
    cVisualStyle* VisualStyle() override { return Style; }
    // ParentImage's pixels at the extender's place (twips, 15 to the pixel).
    bool ParentBackground(cDrawnControl& control, RasterImage& out) override;
    void ReleaseCapture() override { ++CaptureReleases; }

    ManualTimerService& ManualTimers() { return m_manualTimers; }

    cAmbientProperties AmbientValues;
    cExtender ExtenderValues;
    bool HasExtender = true;
    std::vector<std::string> ChangedProperties;
    int RefreshCount = 0;
    int SurfaceChangeCount = 0;
    std::vector<cDrawnControl*> Siblings;
    std::optional<double> FixedNow;
    // The menu shown last, where, and how many menus were shown.
    std::vector<cMenuEntry> MenuEntries;
    int32_t MenuX = 0;
    int32_t MenuY = 0;
    int MenuCount = 0;
    struct Message {
        std::string Prompt;
        int32_t Style = 0;
        std::string Title;
    };
    std::vector<Message> Messages;
    // The whole form's controls when they are more than the parent's.
    std::vector<cDrawnControl*> FormSiblings;
    bool ActiveIsButton = false;
    cVisualStyle* Style = nullptr;
    // The parent form's background; empty means the container cannot give it.
    RasterImage ParentImage;
    int CaptureReleases = 0;

private:
    ManualTimerService m_manualTimers;
    FakeTextEngine m_fakeText;
    cTimerService* m_timers;
    TextEngine* m_text;
    std::function<void(int32_t)> m_menuChosen;
};
