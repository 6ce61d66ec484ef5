#pragma once

#include "platform/com/EventConnection.h"
#include "platform/controlhost/cPartSite.h"
#include "widgets/control/cRenderedControl.h"
#include "widgets/interfaces/_uStatus.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace krWidgets3 {

class uPanel3;

// The status bar ("krWidgets3.uStatus"): a stack of messages shown newest first on an inner panel that covers
// the whole bar. The bar never shows or hides itself; it tells its host through Show and Hide.
class uStatus final : public cRenderedControl<uStatus, _uStatus> {
public:
    uStatus();
    ~uStatus() override;

    static const cPropertyTable<uStatus>& Properties();

    ComPtr<_StdFont> StatusFont() override { return m_statusFont; }
    void SetStatusFont(const ComPtr<_StdFont>& font) override;
    bool AddStatusMessage(tyStatusMessage& Message) override;
    bool RemoveStatusMessages(int32_t Reference, const std::string& Message) override;
    bool RemoveAllStatusMessages() override;
    void UpdateDisplay() override;
    __uStatus& Events() override { return m_events; }

    void InitProperties() override;
    void ReadProperties(const cPropertyBag& bag) override;
    void Resize() override;
    void Paint() override;
    void Show() override;
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void Click() override;
    void DblClick() override;

private:
    // What the bar hands its panel: fill, inner text and text colours, and the caption.
    struct PanelLook {
        int32_t Fill;
        std::optional<int32_t> InnerText;
        int32_t Text;
        std::string Caption;
        bool operator==(const PanelLook&) const = default;
    };

    void showOnPanel(const PanelLook& look);
    void panelClicked();
    void takePanelFace();

    // Position 0 is a placeholder, never shown or searched; the newest message is last.
    std::vector<tyStatusMessage> m_messages;
    ComPtr<_StdFont> m_statusFont;
    __uStatus m_events;
    ComPtr<uPanel3> m_panel;
    // Ends before the panel: the panel's site goes first.
    std::unique_ptr<cPartSite> m_panelSite;
    EventConnection m_panelClick;
    // The look last handed to the panel and the caption the panel made of it; empty once the bar changed the
    // panel otherwise.
    std::optional<PanelLook> m_handed;
    std::string m_handedCaption;
};

} // namespace krWidgets3
