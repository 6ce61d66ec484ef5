#pragma once

#include "widgets/control/cRenderedControl.h"
#include "widgets/interfaces/_uPanel3.h"

#include <optional>

namespace krWidgets3 {

// The panel control ("krWidgets3.uPanel3"): the drawn control and its object in one. Its surface keeps a
// persistent image, so UpdateDisplay draws straight into it and then refreshes.
class uPanel3 final : public cRenderedControl<uPanel3, _uPanel3> {
public:
    // Pixels of the panel's own layout: a caption wraps at the width less the wrap margin; a picture above a
    // caption stands at the picture top, the caption's last line ends at the caption bottom; a pressed
    // button, check box or option moves its picture right and down by the pressed shift.
    static constexpr int32_t kWrapMargin = 8;
    static constexpr int32_t kPictureTop = 6;
    static constexpr int32_t kCaptionBottom = 6;
    static constexpr int32_t kPressedShift = 2;

    uPanel3();

    static const cPropertyTable<uPanel3>& Properties();

    void UpdateDisplay() override;
    ComPtr<_StdFont> Font() override { return m_font; }
    void SetFont(const ComPtr<_StdFont>& font) override { SetFontOf(m_font, font); }
    std::string Caption() override { return m_caption; }
    void LetCaption(const std::string& caption) override;
    int32_t TextColour() override { return m_textColour; }
    void LetTextColour(int32_t colour) override;
    int32_t InnerTextColour() override { return m_innerTextColour; }
    void LetInnerTextColour(int32_t colour) override;
    int32_t PressedInnerColour() override { return m_pressedInnerColour; }
    void LetPressedInnerColour(int32_t colour) override;
    int32_t UnPressedInnerColour() override { return m_unPressedInnerColour; }
    void LetUnPressedInnerColour(int32_t colour) override;
    enPanel3Style Style() override { return m_style; }
    void LetStyle(enPanel3Style style) override;
    int32_t Value() override { return m_value; }
    void LetValue(int32_t value) override;
    bool DisplayPressedBevel() override { return m_displayPressedBevel; }
    void LetDisplayPressedBevel(bool value) override;
    bool DisplayUnPressedBevel() override { return m_displayUnPressedBevel; }
    void LetDisplayUnPressedBevel(bool value) override;
    bool Enabled() override { return cDrawnControl::Enabled(); }
    void LetEnabled(bool value) override;
    ComPtr<_StdPicture> Picture() override { return m_picture; }
    void SetPicture(const ComPtr<_StdPicture>& picture) override;
    void Press() override;
    int32_t OLEDropMode() override { return cDrawnControl::OLEDropMode(); }
    void LetOLEDropMode(int32_t mode) override;
    int32_t MousePointer() override { return cDrawnControl::MousePointer(); }
    void LetMousePointer(int32_t pointer) override;
    ComPtr<_StdPicture> MouseIcon() override { return cDrawnControl::MouseIcon(); }
    void SetMousePointer(const ComPtr<_StdPicture>& icon) override;
    enGraRenBoxType BoxType() override { return m_boxType; }
    void LetBoxType(enGraRenBoxType type) override;
    bool UseMaskColour() override { return m_useMaskColour; }
    void LetUseMaskColour(bool value) override;
    int32_t MaskColour() override { return m_maskColour; }
    void LetMaskColour(int32_t colour) override;
    __uPanel3& Events() override { return m_events; }

    // Inside the library: the lets of the pressed inner colour, the inner text colour (when given), the text
    // colour and the caption, in that order, with one repaint at the end instead of one each.
    void LetColoursAndCaption(int32_t pressedInner, std::optional<int32_t> innerText, int32_t text,
                              const std::string& caption);

    // Inside the library: the caption drawn on one line (its line breaks shown as blanks), ended with "..."
    // where it is wider than the wrap width, as the status bar shows its messages.
    void SetOneLineCaption(bool value);

    void InitProperties() override;
    void ReadProperties(const cPropertyBag& bag) override;
    void Resize() override;
    void Paint() override;
    void Show() override;
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void CancelMode() override;
    void Click() override;
    void DblClick() override;
    void OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift, float x,
                     float y, int16_t state) override;
    void OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift, float x,
                     float y) override;

protected:
    void FactorsChanged() override;
    void RendererChanged() override;

private:
    void raiseValueEvent();
    void surfaceClick();
    void optionPressed();
    // Colours that follow the renderer take its new ones.
    void followRenderer();
    void rememberColourTracking();
    void letColour(int32_t& colour, int32_t value, const char* name);
    int32_t sourceColour(int32_t source, int32_t current) const;
    void drawPicture(RasterImage& target, int32_t width, int32_t height);
    void drawCaption(RasterImage& target, int32_t width, int32_t height);

    int32_t m_pressedInnerColour = 0;
    int32_t m_unPressedInnerColour = 0;
    std::string m_caption;
    int32_t m_textColour = 0;
    bool m_textColourFollows = false;
    int32_t m_innerTextColour = 0;
    bool m_innerTextColourFollows = false;
    enPanel3Style m_style = p3sPanel;
    int32_t m_value = 0;
    bool m_displayPressedBevel = false;
    bool m_displayUnPressedBevel = false;
    ComPtr<_StdPicture> m_picture;
    bool m_useMaskColour = false;
    int32_t m_maskColour = 0;
    enGraRenBoxType m_boxType = grbtNormal;
    int32_t m_pressedColourSource = 0;
    int32_t m_unPressedColourSource = 0;
    // The surface's font.
    ComPtr<_StdFont> m_font;
    bool m_oneLineCaption = false;
    // A push button held down by the mouse, to come up at the release.
    bool m_pressedByMouse = false;
    __uPanel3 m_events;
};

} // namespace krWidgets3
