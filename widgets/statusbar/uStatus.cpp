/*
 * Keeps a stack of status messages and shows the newest on an inner panel, coloured by its status.
 * Adding, removing and clicking change the stack and then call UpdateDisplay, which chooses a
 * look, passes it to showOnPanel and raises Show, or Hide when no message is left. Mouse input is
 * passed on to the panel, whose Click event comes back to panelClicked and takes off a clickable
 * message. The panel is made before its site and its click connection, since both need it.
 */
#include "widgets/statusbar/uStatus.h"

#include "platform/com/ComError.h"
#include "widgets/panel/uPanel3.h"

#include <algorithm>
#include <cctype>

namespace krWidgets3 {

namespace {

// Strips spaces at both ends and lowers the case, so "  Disk Full " compares equal to "disk full".
// Text of spaces alone becomes empty; it is caught first because substr throws when its start is
// npos.
std::string comparable(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    std::string trimmed = first == std::string::npos
                              ? std::string()
                              : text.substr(first, text.find_last_not_of(' ') - first + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(trimmed.begin(), trimmed.end(), trimmed.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return trimmed;
}

// The inner panel as the bar's layout gives it: the settings that differ from a new panel's.
cPropertyBag panelLayout() {
    TextFont font;
    font.Name = "Arial";
    font.Size = 12;
    font.SetBold(true);
    cPropertyBag layout;
    layout.WriteProperty("Font", font);
    layout.WriteProperty("Caption", std::string("Status"));
    layout.WriteProperty("Value", int32_t{1});
    layout.WriteProperty("OleDropMode", int32_t{vbOLEDropNone});
    return layout;
}

} // namespace

// The stack starts with its placeholder in place, so a size of 1 means "no messages" throughout.
uStatus::uStatus() : cRenderedControl("uStatus"), m_messages(1) {
    TextFont font;
    font.Charset = LocalisationFN::state().LocaleCharset;
    m_statusFont = cStdFont::New(font);
    m_panel = MakeObject<uPanel3>();
    m_panelSite = std::make_unique<cPartSite>(*this, *m_panel);
    m_panel->ReadProperties(panelLayout());
    // A bar is one line high: a long message shows its start and "...", not wrapped lines cut at both ends.
    m_panel->SetOneLineCaption(true);
    m_panelClick = m_panel->Events().Click.Connect([this] { panelClicked(); });
}

uStatus::~uStatus() {
    m_messages.clear();
    // The connected lambda captures this; cutting it here keeps a panel that someone else still
    // holds from calling into a dead bar.
    m_panelClick.Disconnect();
}

const cPropertyTable<uStatus>& uStatus::Properties() {
    using P = cPropertyTable<uStatus>;
    static const P table{
        P::Font("StatusFont", &uStatus::m_statusFont)
            .New([](const uStatus& bar) { return Arial(bar.m_statusFont->Font(), 12, true); })
            .With(pfLocaleCharset),
    };
    return table;
}

// Keeps the caller's font object rather than a copy, so the charset set here shows in the caller's
// font too.
void uStatus::SetStatusFont(const ComPtr<_StdFont>& font) {
    if (!font) {
        throw ComError::Standard(ceObjectNotSet, "uStatus.StatusFont");
    }
    m_statusFont = font;
    m_statusFont->SetCharset(LocalisationFN::state().LocaleCharset);
    PropertyChanged("StatusFont");
}

// An interim message overwrites the first stored interim one with the same reference, in place.
// With an interim message of reference 5 below a newer message, another interim 5 updates the
// lower one and the newer stays on show. Empty text is refused without a repaint.
bool uStatus::AddStatusMessage(tyStatusMessage& Message) {
    if (Message.Message.empty()) {
        return false;
    }
    // UpdateDisplay raises Show or Hide, and a handler may let go of the bar.
    const auto keep = KeepAlive();
    bool replaced = false;
    if (Message.Interim) {
        for (size_t i = 1; i < m_messages.size(); ++i) {
            if (m_messages[i].Reference == Message.Reference && m_messages[i].Interim) {
                m_messages[i] = Message;
                replaced = true;
                break;
            }
        }
    }
    if (!replaced) {
        m_messages.push_back(Message);
    }
    UpdateDisplay();
    return true;
}

// A zero reference or an empty text matches everything, and both together are refused. With a text
// the search stops at the oldest match; without one every message of that reference goes, so
// references 5, 7, 5 less 5 leave 7. The result is true even when nothing matched.
bool uStatus::RemoveStatusMessages(int32_t Reference, const std::string& Message) {
    if ((Message.empty() && Reference == 0) || m_messages.size() == 1) {
        return false;
    }
    const auto keep = KeepAlive();
    const std::string wanted = comparable(Message);
    for (size_t i = 1; i < m_messages.size();) {
        const tyStatusMessage& stored = m_messages[i];
        const bool matches = (Reference == 0 || stored.Reference == Reference) &&
                             (Message.empty() || comparable(stored.Message) == wanted);
        if (!matches) {
            ++i;
            continue;
        }
        // The next message moves into slot i, so i is not advanced. The reference stored is
        // invalid from here on.
        m_messages.erase(m_messages.begin() + static_cast<std::ptrdiff_t>(i));
        if (!Message.empty()) {
            break;
        }
    }
    UpdateDisplay();
    return true;
}

bool uStatus::RemoveAllStatusMessages() {
    const auto keep = KeepAlive();
    // Down to the placeholder, not to empty: position 0 must stay for the size tests elsewhere.
    m_messages.resize(1);
    UpdateDisplay();
    return true;
}

void uStatus::UpdateDisplay() {
    if (m_messages.size() == 1) {
        // Without an inner text colour showOnPanel leaves that colour out of its comparison.
        showOnPanel({Renderer()->InnerColour(), std::nullopt, Renderer()->InnerTextColour(), ""});
        m_events.Hide.RaiseGuarded();
        return;
    }
    // A copy: the panel's work must not depend on the stack staying as it is.
    const tyStatusMessage shown = m_messages.back();
    switch (shown.Status) {
    case cmtCaution:
        showOnPanel({0x00FFFF, 0x000000, 0x000000, shown.Message});
        break;
    case cmtCritical:
        showOnPanel({0x0000FF, 0xFFFFFF, 0xFFFFFF, shown.Message});
        break;
    default:
        showOnPanel({Renderer()->InnerColour(), Renderer()->InnerTextColour(), Renderer()->TextColour(),
                     shown.Message});
        break;
    }
    // Raised even when showOnPanel found nothing to repaint.
    m_events.Show.RaiseGuarded();
}

// The panel takes the colours, in the order fill, inner text, text, and then the caption, in one repaint. A
// look the panel already shows is not painted again: every other change to the panel repaints it, and those
// the bar makes itself forget the look.
void uStatus::showOnPanel(const PanelLook& look) {
    if (m_handed && *m_handed == look && m_panel->Caption() == m_handedCaption &&
        m_panel->PressedInnerColour() == look.Fill && m_panel->TextColour() == look.Text &&
        (!look.InnerText || m_panel->InnerTextColour() == *look.InnerText)) {
        return;
    }
    // Forgotten before the call, so that if the panel throws, the next message is not mistaken for
    // one already shown.
    m_handed.reset();
    m_panel->LetColoursAndCaption(look.Fill, look.InnerText, look.Text, look.Caption);
    m_handed = look;
    m_handedCaption = m_panel->Caption();
}

void uStatus::panelClicked() {
    if (m_messages.size() == 1 || !m_messages.back().Clickable) {
        return;
    }
    // Takes off the newest message and keeps the placeholder: a size of 4, three messages, becomes
    // max(0, 2) + 1 = 3.
    m_messages.resize(
        static_cast<size_t>(GeneralUtility.MaxLong(0, static_cast<int32_t>(m_messages.size()) - 2)) + 1);
    UpdateDisplay();
}

void uStatus::takePanelFace() {
    // The panel does not repaint for a new face; the next message must.
    m_handed.reset();
    const ComPtr<_StdFont> panelFont = m_panel->Font();
    // Carries over the face name alone; the size and bold set by panelLayout are not touched.
    panelFont->SetName(m_statusFont->Name());
}

void uStatus::InitProperties() {
    Properties().Init(*this);
    takePanelFace();
}

void uStatus::ReadProperties(const cPropertyBag& bag) {
    Properties().Read(*this, bag);
    // Must follow the read, as it takes the name from the status font just loaded.
    takePanelFace();
}

void uStatus::Resize() {
    m_panelSite->Extender()->Move(0, 0, ScaleWidth(), ScaleHeight());
}

void uStatus::Paint() {
    m_panel->Paint();
}

void uStatus::Show() {
    // The caption from panelLayout is meant for display outside user mode; in user mode the bar
    // starts blank.
    if (UserMode() && m_panel->Caption() == "Status") {
        m_panel->LetCaption("");
    }
    m_panel->Show();
}

// Points are turned from the bar's coordinates into the panel's, and those outside the panel are
// dropped.
void uStatus::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    if (m_panelSite->PartContains(x, y)) {
        m_panel->MouseDown(button, shift, static_cast<int32_t>(m_panelSite->ToPartX(x)),
                           static_cast<int32_t>(m_panelSite->ToPartY(y)));
    }
}

void uStatus::MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
    if (m_panelSite->PartContains(x, y)) {
        m_panel->MouseMove(button, shift, static_cast<int32_t>(m_panelSite->ToPartX(x)),
                           static_cast<int32_t>(m_panelSite->ToPartY(y)));
    }
}

void uStatus::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    if (m_panelSite->PartContains(x, y)) {
        m_panel->MouseUp(button, shift, static_cast<int32_t>(m_panelSite->ToPartX(x)),
                         static_cast<int32_t>(m_panelSite->ToPartY(y)));
    }
}

// The panel covers the whole bar, so a click on the bar is a click on the panel.
void uStatus::Click() {
    // The panel's click can lead through panelClicked to the host's Show or Hide handler, which
    // may let go of the bar.
    const auto keep = KeepAlive();
    m_panel->Click();
}

void uStatus::DblClick() {
    m_panel->DblClick();
}

} // namespace krWidgets3
