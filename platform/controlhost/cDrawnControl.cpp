/*
 * Holds the state a drawn control shares with its container and passes changes on through the
 * site, a borrowed pointer that may be null. Setters store the new value first, so a site that
 * reads the control back during the call sees it. Without a site, sizes are converted here and
 * notifications are dropped.
 */
#include "platform/controlhost/cDrawnControl.h"

#include "platform/controlhost/cAmbientProperties.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cGeneralUtility.h"

#include <algorithm>
#include <cctype>

cDrawnControl::cDrawnControl(std::string typeName) : m_typeName(std::move(typeName)) {}

cDrawnControl::~cDrawnControl() = default;

void cDrawnControl::SetSite(cControlSite* site) {
    m_site = site;
    SiteChanged();
}

void cDrawnControl::SetAccessKeys(const std::string& keys) {
    if (keys == m_accessKeys) {
        return;
    }
    m_accessKeys = keys;
    if (m_site) {
        m_site->AccessKeysChanged();
    }
}

void cDrawnControl::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Negative sides have become 0 by now, so -5 x 20 compares as 0 x 20. This check also ends the
    // recursion when a Resize override asks for the same size again.
    if (width == m_width && height == m_height) {
        return;
    }
    m_width = width;
    m_height = height;
    m_surface.Resize(width, height, GeneralUtility.TranslateColour(m_backColour));
    Resize();
}

void cDrawnControl::SetSizeTwips(double width, double height) {
    if (m_site) {
        m_site->ResizeControl(*this, width, height);
    } else {
        SetSize(twipsToPixels(width), twipsToPixels(height));
    }
}

void cDrawnControl::SetEnabled(bool enabled) {
    const bool changed = m_enabled != enabled;
    m_enabled = enabled;
    // The site is told even when the value is unchanged; CancelMode and EnabledChanged run on a
    // real change alone.
    surfaceChanged();
    if (changed && !enabled) {
        CancelMode();
    }
    if (changed) {
        EnabledChanged();
    }
}

void cDrawnControl::SetBackColour(int32_t colour) {
    m_backColour = colour;
    m_surface.Fill(GeneralUtility.TranslateColour(colour));
    Refresh();
}

void cDrawnControl::SetMousePointer(int16_t pointer) {
    m_mousePointer = pointer;
    surfaceChanged();
}

ComPtr<_StdPicture> cDrawnControl::MouseIcon() const {
    return m_mouseIcon.query<_StdPicture>();
}

void cDrawnControl::SetMouseIcon(const ComPtr<_StdPicture>& icon) {
    // Held as IUnknown because the header only forward-declares _StdPicture; MouseIcon queries the
    // interface back.
    m_mouseIcon = ComPtr<IUnknown>(icon.get());
    surfaceChanged();
}

void cDrawnControl::SetOLEDropMode(int16_t mode) {
    m_oleDropMode = mode;
    surfaceChanged();
}

bool cDrawnControl::ButtonLike() const {
    std::string name = m_typeName;
    // The unsigned char parameter keeps negative char values away from tolower, where they would
    // be undefined behaviour.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "commandbutton" || name == "hovercommand";
}

void cDrawnControl::surfaceChanged() {
    if (m_site) {
        m_site->SurfaceChanged();
    }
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
