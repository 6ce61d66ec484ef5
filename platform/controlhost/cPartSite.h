#pragma once

#include "platform/controlhost/ManualTimerService.h"
#include "platform/controlhost/cAmbientProperties.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cExtender.h"
#include "platform/raster/FakeTextEngine.h"

class cDrawnControl;

// The site of a drawn part of a control (a control inside another that the owner lays out itself). The part
// draws into its own surface; a refresh copies that surface into the owner's at the part's place and shows
// the owner. The part's extender speaks the owner's pixels. Ambient properties, timers and text are the
// owner's container's; the owner passes mouse input on with PartContains and ToPart.
class cPartSite : public cControlSite {
public:
    cPartSite(cDrawnControl& owner, cDrawnControl& part);
    ~cPartSite() override;
    cPartSite(const cPartSite&) = delete;
    cPartSite& operator=(const cPartSite&) = delete;

    const cAmbientProperties& Ambient() const override;
    cExtender* Extender() override { return &m_extender; }
    // The owner persists its parts itself.
    void PropertyChanged(const std::string&) override {}
    void Refresh() override;
    std::vector<cDrawnControl*> ParentControls() override { return {&m_part}; }
    cTimerService& Timers() override;
    TextEngine& Text() override;
    void ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) override;

    bool PartContains(int32_t x, int32_t y) const;
    float ToPartX(float x) const { return x - static_cast<float>(m_extender.Left); }
    float ToPartY(float y) const { return y - static_cast<float>(m_extender.Top); }

private:
    class PartExtender : public cExtender {
    public:
        explicit PartExtender(cPartSite& site) : m_site(site) {}
        void Move(double left, double top, double width, double height) override;

    private:
        cPartSite& m_site;
    };

    cDrawnControl& m_owner;
    cDrawnControl& m_part;
    PartExtender m_extender{*this};
    cAmbientProperties m_ownAmbient;
    ManualTimerService m_ownTimers;
    FakeTextEngine m_ownText;
};
