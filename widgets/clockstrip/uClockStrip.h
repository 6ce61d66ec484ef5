#pragma once

#include "platform/com/EventConnection.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cControlTimer.h"
#include "widgets/control/cRenderedControl.h"
#include "widgets/interfaces/_uClockStrip.h"

#include <array>
#include <memory>
#include <string>

class frmGraphicsHolder;

namespace krWidgets3 {

// The clock strip ("krWidgets3.uClockStrip"): a caption bar with a time box dropped below its right end, the
// outline an upside-down L. Its surface keeps a persistent image; the time box is repainted only when its
// text changes. The time of day is the container's clock (cControlSite::Now).
class uClockStrip final : public cRenderedControl<uClockStrip, _uClockStrip> {
public:
    // The popup menu's entries, in their order.
    enum MenuEntry : int32_t {
        mnuDisplayClock = 0,
        mnuDisplayCountDown = 1,
        mnuAutoPlayItemSep = 2,
        mnuDisplayAutoPlayItem = 3,
        mnuAutoPlayRemove = 4,
    };

    uClockStrip();
    ~uClockStrip() override;

    static const cPropertyTable<uClockStrip>& Properties();

    void UpdateDisplay() override;
    ComPtr<_StdFont> CaptionFont() override { return m_captionFont; }
    void SetCaptionFont(const ComPtr<_StdFont>& font) override;
    ComPtr<_StdFont> SubTitleFont() override { return m_subTitleFont; }
    void SetSubTitleFont(const ComPtr<_StdFont>& font) override;
    ComPtr<_StdFont> TimeFont() override { return m_timeFont; }
    void SetTimeFont(const ComPtr<_StdFont>& font) override;
    int32_t CaptionTextColour() override { return m_captionTextColour; }
    void LetCaptionTextColour(int32_t colour) override;
    int32_t SubTitleTextColour() override { return m_subTitleTextColour; }
    void LetSubTitleTextColour(int32_t colour) override;
    int32_t TimeTextColour() override { return m_timeTextColour; }
    void LetTimeTextColour(int32_t colour) override;
    int32_t DropHeight() override;
    int32_t DropWidth() override;
    void LetDropWidth(int32_t twips) override;
    enClockDisplayMode ClockDisplayMode() override { return static_cast<enClockDisplayMode>(m_mode); }
    void LetClockDisplayMode(enClockDisplayMode mode) override;
    bool DisplayTopEdge() override { return m_displayTopEdge; }
    void LetDisplayTopEdge(bool value) override;
    enClockDisplaySubTitle ClockDisplayCaption() override { return m_subTitle; }
    void LetClockDisplayCaption(enClockDisplaySubTitle value) override;
    std::string Caption() override { return m_caption; }
    void LetCaption(const std::string& caption) override;
    ComPtr<_cAutoPlay> AutoPlay() override { return m_autoPlay; }
    void SetAutoPlay(const ComPtr<_cAutoPlay>& item) override;
    bool DisplayLogo() override { return m_displayLogo; }
    void LetDisplayLogo(bool value) override;
    __uClockStrip& Events() override { return m_events; }

    // Inside the library: the time text drawn last, the menu.
    const std::string& LastTimeText() const { return m_lastTimeText; }
    const std::array<cMenuEntry, 5>& Menu() const { return m_menu; }

    void InitProperties() override;
    void ReadProperties(const cPropertyBag& bag) override;
    void Resize() override;
    void Paint() override;
    void Show() override;
    void Hide() override;
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void CancelMode() override;
    void DblClick() override;
    void OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift, float x,
                     float y, int16_t state) override;
    void OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift, float x,
                     float y) override;

protected:
    void SiteChanged() override;
    void FactorsChanged() override;
    void RendererChanged() override;

private:
    void clockTick();
    // The logo's size and the templates of the renderer, and its text colour where the strip's follow it.
    void takeLogoSize();
    void followRenderer();
    void letTextColour(int32_t& colour, bool& follows, int32_t value, const char* name);
    void autoPlayChanged(const std::string& reference, const std::string& caption);
    void menuChosen(int32_t entry);
    void setCheckMarks();
    void drawOutline(RasterImage& target, int32_t W, int32_t H);
    void drawCaption(RasterImage& target, int32_t W, int32_t H);
    double now() const;

    ComPtr<_StdFont> m_subTitleFont;
    ComPtr<_StdFont> m_timeFont;
    ComPtr<_StdFont> m_captionFont;
    std::string m_caption;
    int32_t m_captionTextColour = 0x793D00;
    int32_t m_subTitleTextColour = 0x793D00;
    int32_t m_timeTextColour = 0x793D00;
    bool m_captionTextColourFollows = true;
    bool m_subTitleTextColourFollows = true;
    bool m_timeTextColourFollows = true;
    int32_t m_dropHeight = 25;
    int32_t m_dropWidth = 200;
    bool m_displayLogo = true;
    bool m_displayTopEdge = true;
    int32_t m_mode = -1;
    std::string m_lastTimeText;
    enClockDisplaySubTitle m_subTitle = cdsNo;
    int32_t m_logoLeft = 0;
    int32_t m_logoTop = 0;
    int32_t m_logoWidth = 0;
    int32_t m_logoHeight = 0;
    std::shared_ptr<frmGraphicsHolder> m_holder;
    ComPtr<_cAutoPlay> m_autoPlay;
    EventConnection m_autoPlayChanged;
    std::array<cMenuEntry, 5> m_menu;
    // Menu choices that arrive after the strip has ended find this gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The menu last shown, while its choice still counts.
    std::shared_ptr<bool> m_menuOpen;
    std::unique_ptr<cControlTimer> m_clock;
    __uClockStrip m_events;
};

} // namespace krWidgets3
