/*
 * Links a part to its owner's container by looking up the owner's site on each call, so a site
 * that the owner gains later takes effect by itself. Until then the members kept here supply
 * ambient values, timers and text. The part is held by reference and used in the destructor, so it
 * must outlive this object.
 */
#include "platform/controlhost/cPartSite.h"

#include "platform/controlhost/cDrawnControl.h"
#include "platform/raster/RasterOps.h"
#include "platform/utility/Twips.h"

#include <cmath>

cPartSite::cPartSite(cDrawnControl& owner, cDrawnControl& part) : m_owner(owner), m_part(part) {
    m_extender.Name = part.TypeName();
    m_part.SetSite(this);
}

cPartSite::~cPartSite() {
    // The part may have been given another site since; that link must stay.
    if (m_part.Site() == this) {
        m_part.SetSite(nullptr);
    }
}

const cAmbientProperties& cPartSite::Ambient() const {
    return m_owner.Site() ? m_owner.Site()->Ambient() : m_ownAmbient;
}

cTimerService& cPartSite::Timers() {
    return m_owner.Site() ? m_owner.Site()->Timers() : m_ownTimers;
}

TextEngine& cPartSite::Text() {
    return m_owner.Site() ? m_owner.Site()->Text() : m_ownText;
}

void cPartSite::Refresh() {
    const RasterImage& pixels = m_part.Surface();
    Raster::Copy(m_owner.Surface(), static_cast<int32_t>(m_extender.Left),
                 static_cast<int32_t>(m_extender.Top), pixels.Width(), pixels.Height(), pixels, 0, 0);
    if (m_owner.Site()) {
        m_owner.Site()->Refresh();
    }
}

void cPartSite::ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) {
    // The request is in twips but the extender holds pixels: 1500 twips are kept as 100.
    m_extender.Width = twipsToPixels(widthTwips);
    m_extender.Height = twipsToPixels(heightTwips);
    cControlSite::ResizeControl(control, widthTwips, heightTwips);
}

bool cPartSite::PartContains(int32_t x, int32_t y) const {
    // The right and bottom edges lie outside, so parts side by side do not share a pixel: Left 10
    // with Width 20 covers x from 10 to 29.
    return x >= m_extender.Left && y >= m_extender.Top && x < m_extender.Left + m_extender.Width &&
           y < m_extender.Top + m_extender.Height;
}

void cPartSite::PartExtender::Move(double left, double top, double width, double height) {
    cExtender::Move(left, top, width, height);
    // The surface needs whole pixels, while the extender keeps the unrounded size. Halves go to
    // the even number by default: 20.5 gives 20 and 21.5 gives 22.
    m_site.m_part.SetSize(static_cast<int32_t>(std::nearbyint(width)),
                          static_cast<int32_t>(std::nearbyint(height)));
}
