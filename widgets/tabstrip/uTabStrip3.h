#pragma once

#include "widgets/control/cRenderedControl.h"
#include "widgets/interfaces/_uTabStrip3.h"

#include <vector>

namespace krWidgets3 {

// The tab strip ("krWidgets3.uTabStrip3"): tabs cut from the renderer's tab templates, captions printed over
// them. Its surface keeps a persistent image, so UpdateDisplay draws straight into it and then refreshes.
class uTabStrip3 final : public cRenderedControl<uTabStrip3, _uTabStrip3> {
public:
    uTabStrip3();

    static const cPropertyTable<uTabStrip3>& Properties();

    void UpdateDisplay() override;
    ComPtr<_StdFont> Font() override { return m_font; }
    void SetFont(const ComPtr<_StdFont>& font) override { SetFontOf(m_font, font); }
    int32_t TextColour() override { return m_textColour; }
    void LetTextColour(int32_t colour) override;
    int16_t Tabs() override { return m_tabs; }
    void LetTabs(int16_t tabs) override;
    std::string TabCaption(int16_t Index) override;
    void LetTabCaption(int16_t Index, const std::string& caption) override;
    std::string Caption() override { return TabCaption(m_selectedTab); }
    void LetCaption(const std::string& caption) override;
    int16_t SelectedTab() override { return m_selectedTab; }
    void LetSelectedTab(int16_t tab) override { selectTab(tab); }
    int32_t TabSize() override { return m_tabSize; }
    void LetTabSize(int32_t size) override;
    enTabStripOrientation TabOrientation() override { return m_orientation; }
    void LetTabOrientation(enTabStripOrientation orientation) override;
    bool DisplayOppositeEdge() override { return m_displayOppositeEdge; }
    void LetDisplayOppositeEdge(bool value) override;
    __uTabStrip3& Events() override { return m_events; }

    // Inside the library: the nominal tab length of the last repaint.
    int32_t TabLength() const { return m_tabLength; }

    void InitProperties() override;
    void ReadProperties(const cPropertyBag& bag) override;
    // TabCaption takes a tab's index, which access by name cannot give: refused with ceWrongArguments.
    bool GetPropertyByName(const std::string& name, PropertyValue& value) override;
    bool SetPropertyByName(const std::string& name, const PropertyValue& value) override;
    void Resize() override;
    void Paint() override;
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void DblClick() override;

protected:
    void FactorsChanged() override;

private:
    void drawTab(RasterImage& target, int32_t index, int64_t start, int64_t length);
    void drawCaptions(RasterImage& target, int64_t extent);
    int64_t tabLengthAt(int32_t index, int64_t position, int64_t extent) const;
    void selectTab(int64_t tab);
    // The stored count (at least 1), with a caption place for each tab.
    void storeTabs(int16_t tabs);

    ComPtr<_StdFont> m_font;
    // Positions 1 to Tabs; position 0 is never used.
    std::vector<std::string> m_captions;
    int32_t m_textColour = 0;
    bool m_textColourFollows = false;
    int16_t m_tabs = 0;
    int16_t m_selectedTab = 0;
    int32_t m_tabSize = 0;
    int32_t m_tabLength = 0;
    enTabStripOrientation m_orientation = static_cast<enTabStripOrientation>(0);
    bool m_displayOppositeEdge = false;
    // Nested own-size requests of Resize.
    int m_sizeRequests = 0;
    __uTabStrip3 m_events;
};

} // namespace krWidgets3
