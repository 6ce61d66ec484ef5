/*
 * Joins the date range model, which holds the state and the rules, to the control that a host
 * places and to the view that shows the model in real widgets. Property calls go down to the
 * model; its answers come back through the hooks set in the constructor, as host events, message
 * boxes, size changes and view syncs. The view exists only while the site has a host widget, so
 * code here works with and without one. Enabled state and back colour are held both by the model
 * and by the control's surface, and the methods keep the two in step.
 */
#include "widgets/daterange/uDateRange.h"

#include "platform/controlhost/cControlSite.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/MessageBoxes.h"
#include "widgets/daterange/cDateRangeView.h"
#include "widgets/localisation/LocalisationFN.h"

namespace krWidgets3 {

uDateRange::uDateRange() : cControl("uDateRange") {
    InitLocalisation(true);
    // The model's creation has run without hooks: its events reach no host yet.
    m_model.HookSet() = cDateRangeModel::Hooks{
        [this](int event) { raise(event); },
        [this](const std::string& prompt) {
            const int32_t style = MsgBoxStyle::vbInformation | MsgBoxStyle::vbOKOnly;
            // With a site the message goes through it; without one the global message box shows
            // it.
            if (Site()) {
                Site()->MsgBox(prompt, style, "");
            } else {
                ::MsgBox(prompt, style, "");
            }
        },
        [this](int32_t width, int32_t height) { SetSizeTwips(width, height); },
        [this](cDateRangeModel::Part part) {
            if (m_view) {
                m_view->Focus(part);
            } else {
                // With no widgets to take the focus, the model is told directly, so its active
                // part still moves.
                m_model.FocusMoved(part);
            }
        },
        [this] {
            if (m_view) {
                m_view->Sync();
            }
        },
        [this](const std::string& name) { PropertyChanged(name); },
        [this] { return m_view ? m_view->HostSizeTwips() : std::nullopt; },
    };
    SetBackColour(m_model.BackColour());
}

uDateRange::~uDateRange() {
    // The view goes first: it holds a reference to the model and disconnects from the application
    // as it is destroyed. The hooks capture this control, so they are emptied before the members
    // go.
    m_view.reset();
    m_model.HookSet() = {};
}

void uDateRange::SiteChanged() {
    m_view.reset();
    if (Site() && Site()->HostWidget()) {
        // While the view is being built m_view is still null, so a sync the model asks for then
        // does not reach it. The Sync below gives the parts their first places and texts.
        m_view = std::make_unique<cDateRangeView>(m_model, Site()->HostWidget());
        m_view->Sync();
    }
}

void uDateRange::raise(int event) {
    // Held until the method returns, as a handler may let go of the control while its event is
    // still being raised.
    const auto keep = KeepAlive();
    switch (event) {
    case cDateRangeModel::evStartChanged:
        m_events.StartChanged.RaiseGuarded();
        break;
    case cDateRangeModel::evEndChanged:
        m_events.EndChanged.RaiseGuarded();
        break;
    case cDateRangeModel::evResize:
        m_events.Resize.RaiseGuarded();
        break;
    default:
        break;
    }
}

bool uDateRange::CheckDates(bool SilentMode, bool TestStart, bool TestEnd) {
    const auto keep = KeepAlive();
    return m_model.CheckDates(SilentMode, TestStart, TestEnd);
}

void uDateRange::SetEarliestDate(const tyDateTime& sdNewValue) {
    m_model.SetEarliestDate(sdNewValue);
}

void uDateRange::SetLatestDate(const tyDateTime& sdNewValue) {
    m_model.SetLatestDate(sdNewValue);
}

tyDateTime uDateRange::GetStartDate() {
    return m_model.GetStartDate();
}

void uDateRange::SetStartDate(tyDateTime& sdNewValue) {
    const auto keep = KeepAlive();
    m_model.SetStartDate(sdNewValue);
}

tyDateTime uDateRange::GetEndDate() {
    return m_model.GetEndDate();
}

void uDateRange::SetEndDate(tyDateTime& sdNewValue) {
    const auto keep = KeepAlive();
    m_model.SetEndDate(sdNewValue);
}

void uDateRange::LetEnabled(bool value) {
    SetEnabled(value);
    m_model.LetEnabled(value);
}

void uDateRange::EnabledChanged() {
    // The model takes this state apart from the control's own one, which LetEnabled sets.
    m_model.LetContainerEnabled(cDrawnControl::Enabled());
}

void uDateRange::LetBackColour(int32_t colour) {
    SetBackColour(colour);
    m_model.LetBackColour(colour);
    Refresh();
}

void uDateRange::LetForeColour(int32_t colour) {
    m_model.LetForeColour(colour);
}

void uDateRange::SetFrameFont(const ComPtr<_StdFont>& font) {
    m_model.SetFrameFont(font);
}

void uDateRange::LetCaption(const std::string& caption) {
    m_model.LetCaption(caption);
}

void uDateRange::InitProperties() {
    m_model.InitProperties();
    SetEnabled(m_model.OwnEnabled());
}

void uDateRange::ReadProperties(const cPropertyBag& bag) {
    m_model.ReadProperties(bag);
    SetEnabled(m_model.OwnEnabled());
    SetBackColour(m_model.BackColour());
}

void uDateRange::WriteProperties(cPropertyBag& bag) {
    m_model.WriteProperties(bag);
}

bool uDateRange::GetPropertyByName(const std::string& name, PropertyValue& value) {
    return cDateRangeModel::Properties().Get(m_model, name, value);
}

// The model's setters leave the surface alone: it takes their enabled state and back colour as the control's
// own lets give them. Another property set leaves a container's disable in place.
bool uDateRange::SetPropertyByName(const std::string& name, const PropertyValue& value) {
    const auto keep = KeepAlive();
    if (!cDateRangeModel::Properties().Set(m_model, name, value)) {
        return false;
    }
    // The name matches in any case, so "enabled" counts too.
    if (AnsiText::equalNoCase(name, "Enabled")) {
        SetEnabled(m_model.OwnEnabled());
    }
    // Comparing colours, not names, repaints only on a real change.
    if (cDrawnControl::BackColour() != m_model.BackColour()) {
        SetBackColour(m_model.BackColour());
        Refresh();
    }
    return true;
}

void uDateRange::Resize() {
    const auto keep = KeepAlive();
    // The model lays out in twips: at 15 to the pixel, a width of 200 pixels becomes 3000.
    m_model.Layout(static_cast<int32_t>(ScaleWidth() * kTwipsPerPixel),
                   static_cast<int32_t>(ScaleHeight() * kTwipsPerPixel));
}

} // namespace krWidgets3
