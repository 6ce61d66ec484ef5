#include "cDrawnControl.h"

#include "cAmbientProperties.h"
#include "cControlSite.h"

cDrawnControl::cDrawnControl(std::string typeName) : m_typeName(std::move(typeName)) {}

cDrawnControl::~cDrawnControl() = default;

void cDrawnControl::SetSite(cControlSite* site) {
    m_site = site;
    SiteChanged();
}

void cDrawnControl::SetSize(int32_t width, int32_t height) {
    if (width == m_surface.Width() && height == m_surface.Height()) {
        return;
    }
    m_surface.Resize(width, height);
    Resize();
}

void cDrawnControl::Refresh() {
    if (m_site) {
        m_site->Refresh();
    }
}

void cDrawnControl::PropertyChanged(const std::string& name) {
    if (m_site) {
        m_site->PropertyChanged(name);
    }
}

bool cDrawnControl::UserMode() const {
    return m_site ? m_site->Ambient().UserMode : true;
}
