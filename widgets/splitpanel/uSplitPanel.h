#pragma once

#include "widgets/control/cRenderedControl.h"
#include "widgets/interfaces/_uSplitPanel.h"

namespace krWidgets3 {

// The split panel ("krWidgets3.uSplitPanel"): a left and a right sunken panel inside one outer box, divided
// by a separator the user drags between two minimum widths. Works in pixels; its public measures are twips.
class uSplitPanel final : public cRenderedControl<uSplitPanel, _uSplitPanel> {
public:
    uSplitPanel();

    static const cPropertyTable<uSplitPanel>& Properties();

    void UpdateDisplay() override;
    int32_t MinLeftWidth() override;
    void LetMinLeftWidth(int32_t twips) override;
    int32_t MinRightWidth() override;
    void LetMinRightWidth(int32_t twips) override;
    tyPOSITION LeftPanel() override;
    tyPOSITION RightPanel() override;
    int32_t SeparatorPosition() override;
    void LetSeparatorPosition(int32_t twips) override;
    int32_t SeparatorWidth() override;
    void LetSeparatorWidth(int32_t twips) override;
    bool VerticalSepMoveable() override { return m_moveable; }
    void LetVerticalSepMoveable(bool value) override;
    __uSplitPanel& Events() override { return m_events; }

    void Resize() override;
    void Paint() override;
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void CancelMode() override;

private:
    bool inSeparator(float x) const;
    // The separator's range: from the minimum left width to the width less the minimum right width.
    int32_t clampedPosition(double pixels) const;

    // Pixels; the values come from the property table.
    int32_t m_minLeftWidth = 0;
    int32_t m_minRightWidth = 0;
    int32_t m_separatorPosition = 0;
    int16_t m_separatorWidth = 0;
    bool m_moveable = false;
    bool m_dragging = false;
    int32_t m_dragOffset = 0;
    tyRECT m_leftPanel{};
    tyRECT m_rightPanel{};
    __uSplitPanel m_events;
};

} // namespace krWidgets3
