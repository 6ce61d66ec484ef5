/*
 * Draws a button whose look is held in private fields and painted again from them. Hosts reach it
 * through the overrides of _uHoverButton, which read and write those fields; the container reaches
 * it through the control base's mouse, key, focus and drag overrides on the same object. m_state,
 * m_hasFocus and the flags beside them live between such calls. On the drawing side, layout
 * answers with two points of the type that drawPicture and drawCaption take, and the draw helpers
 * work on a RasterImage handed to them.
 */
#pragma once

#include "platform/controlhost/cVisualStyle.h"
#include "platform/raster/RasterOps.h"
#include "widgets/control/cControl.h"
#include "widgets/interfaces/_uHoverButton.h"

#include <string>
#include <vector>

// Declared outside krWidgets3 on purpose: inside the namespace this line would name a different
// class. Only a pointer to it is used below, so the header needs no definition.
class cButtonSite;

namespace krWidgets3 {

// The hover button ("krWidgets3.uHoverButton"): the drawn control and its object in one. Every change of
// state or property repaints it whole, off-screen, and then shows the new image in one step.
class uHoverButton final : public cControl<uHoverButton, _uHoverButton> {
public:
    uHoverButton();
    ~uHoverButton() override;

    // Static, so one table serves the class and not a single button; an entry must therefore be
    // applied to a given instance's fields.
    static const cPropertyTable<uHoverButton>& Properties();

    hcHAlign AlignTextH() override { return m_alignTextH; }
    void LetAlignTextH(hcHAlign value) override;
    hcVAlign AlignTextV() override { return m_alignTextV; }
    void LetAlignTextV(hcVAlign value) override;
    hcHAlign AlignPictureH() override { return m_alignPictureH; }
    void LetAlignPictureH(hcHAlign value) override;
    hcOrientation Orientation() override { return m_orientation; }
    void LetOrientation(hcOrientation value) override;
    hcVAlign AlignPictureV() override { return m_alignPictureV; }
    void LetAlignPictureV(hcVAlign value) override;
    int32_t BorderFillColour() override { return m_borderFillColour; }
    void LetBorderFillColour(int32_t value) override;
    int32_t BorderDownFillColour() override { return m_borderDownFillColour; }
    void LetBorderDownFillColour(int32_t value) override;
    // A byte limits the range to 0 to 255. A wider number converted to it wraps without an error,
    // so 256 arrives as 0; check the range before calling the setter.
    uint8_t BorderFillTransparency() override { return m_borderFillTransparency; }
    void LetBorderFillTransparency(uint8_t value) override;
    int32_t BorderColour() override { return m_borderColour; }
    void LetBorderColour(int32_t value) override;
    // Hands out the held font object and not a copy, so the caller shares it with the button. A
    // change made inside that object does not pass through SetFont.
    ComPtr<_StdFont> Font() override { return m_font; }
    void SetFont(const ComPtr<_StdFont>& font) override;
    int32_t Margin() override { return m_margin; }
    void LetMargin(int32_t value) override;
    bool MoveContentsOnDown() override { return m_moveContentsOnDown; }
    // Only stores the flag and asks for no repaint; an image already drawn stays as it is until
    // something else repaints the button.
    void LetMoveContentsOnDown(bool value) override { m_moveContentsOnDown = value; }
    bool UseMaskColour() override { return m_useMaskColour; }
    void LetUseMaskColour(bool value) override;
    int32_t MaskColour() override { return m_maskColour; }
    void LetMaskColour(int32_t value) override;
    int32_t ForeColour() override { return m_foreColour; }
    void LetForeColour(int32_t value) override;
    int32_t TextSpacing() override { return m_textSpacing; }
    void LetTextSpacing(int32_t value) override;
    hcBorderStyle BorderStyle() override { return m_borderStyle; }
    void LetBorderStyle(const hcBorderStyle& value) override;
    bool BorderPopup() override { return m_borderPopup; }
    void LetBorderPopup(bool value) override;
    bool ShowBorders() override { return m_showBorders; }
    void LetShowBorders(bool value) override;
    bool ShowFocusRect() override { return m_showFocusRect; }
    void LetShowFocusRect(bool value) override;
    bool HighlightText() override { return m_highlightText; }
    // Stores without a repaint, unlike a setter that must show its effect at once. Call Refresh if
    // the new value has to be seen straight away.
    void LetHighlightText(bool value) override { m_highlightText = value; }
    int32_t HighlightTextColour() override { return m_highlightTextColour; }
    void LetHighlightTextColour(int32_t value) override;
    ComPtr<_StdPicture> Picture() override { return m_picture; }
    void SetPicture(const ComPtr<_StdPicture>& picture) override;
    ComPtr<_StdPicture> HovPicture() override { return m_hovPicture; }
    void SetHovPicture(const ComPtr<_StdPicture>& picture) override;
    ComPtr<_StdPicture> DownPicture() override { return m_downPicture; }
    void SetDownPicture(const ComPtr<_StdPicture>& picture) override;
    ComPtr<_StdPicture> BGPicture() override { return m_bgPicture; }
    void SetBGPicture(const ComPtr<_StdPicture>& picture) override;
    std::string Caption() override { return m_caption; }
    void LetCaption(const std::string& value) override;
    bool XPThemed() override { return m_xpThemed; }
    void LetXPThemed(bool value) override;
    uint8_t AlphaTransparency() override { return m_alphaTransparency; }
    void LetAlphaTransparency(uint8_t value) override;
    int32_t DownTextColour() override { return m_downTextColour; }
    void LetDownTextColour(int32_t value) override;
    // The qualified name matters: both the interface and the drawn-control base have an Enabled,
    // and an unqualified call here would call this override again without end. The value lives in
    // the base, so this class has no field for it.
    bool Enabled() override { return cDrawnControl::Enabled(); }
    void LetEnabled(bool value) override;
    // Kept in the base like Enabled, and qualified for the same reason.
    int32_t BackColour() override { return cDrawnControl::BackColour(); }
    void LetBackColour(int32_t value) override;
    hcStyle Style() override { return m_style; }
    // Changes the style alone: m_value keeps what it had, and no repaint follows. A button with
    // Value true that is turned into an option is still true afterwards.
    void LetStyle(hcStyle value) override { m_style = value; }
    bool Value() override { return m_value; }
    void LetValue(bool value) override;
    OLEDropModeConstants OLEDropMode() override;
    void LetOLEDropMode(OLEDropModeConstants value) override;
    void Refresh() override;
    // Returns the member itself, so handlers attached through it belong to this button. The
    // reference ends with the button; keep a ComPtr to the button for as long as the reference is
    // used.
    __uHoverButton& Events() override { return m_events; }

    // Inside the library: what a test or a sibling may read of the interaction state.
    // The button's design names CurrentState and WrappedCaption; nothing reads them yet.
    hcState CurrentState() const { return m_state; }
    // Follows BorderStyle (a style its setter refuses is never stored): 1 thin, 2 thick, else 0.
    int32_t BorderWidth() const;
    // A reference to the live string: its text can change with later work on the button, so copy
    // it if it must stay the same.
    const std::string& WrappedCaption() const { return m_wrappedCaption; }

    // Constant, whatever the Style: a check box or an option counts as button-like just as a push
    // button does.
    bool ButtonLike() const override { return true; }
    void InitProperties() override;
    void ReadProperties(const cPropertyBag& bag) override;
    void Paint() override;
    // The coordinates come in as whole numbers, while the matching event takes float references in
    // twips, so they need converting into local variables before the event can be raised.
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void CancelMode() override;
    void MouseLeave() override;
    void AccessKeyPress() override;
    // The key comes by reference, so a change to it reaches the caller; shift comes by value, so a
    // change to that ends here. The same holds for KeyUp.
    void KeyDown(int16_t& key, int16_t shift) override;
    void KeyPress(int16_t& ascii) override;
    void KeyUp(int16_t& key, int16_t shift) override;
    void GotFocus() override;
    void LostFocus() override;
    // Only effect can carry an answer back to the caller. The other arguments are values or const,
    // while the event wants plain references, so it must be given local copies of them.
    void OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift, float x,
                     float y, int16_t state) override;
    void OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift, float x,
                     float y) override;
    bool CallByName(const std::string& name) override;

protected:
    void Repaint() override;

private:
    struct Point {
        int32_t X = 0;
        int32_t Y = 0;
    };

    // What the container offers buttons, and what the hover button falls back on without it.
    cButtonSite* buttonSite() const;
    cVisualStyle* visualStyle() const;
    // The pointers hold no reference to the controls, so the list is good only while those
    // controls live; build it afresh instead of storing it.
    std::vector<cDrawnControl*> formControls();
    // Static because the colours depend on no button's state.
    static Raster::EdgeColours systemEdges();
    void focusChanged(bool hasFocus);
    void clearOptionGroup();
    bool buttonHasFocus();
    bool themed();
    bool focusCondition();
    int32_t borderKind(hcState state);
    enPushButtonState themeState(int32_t kind);
    // The returned ComPtr has its own reference, so the picture stays alive for the caller even if
    // a setter replaces the field meanwhile.
    ComPtr<_StdPicture> chosenPicture() const;
    void drawBorders(RasterImage& image, int32_t W, int32_t H);
    void drawFlatBorder(RasterImage& image, int32_t W, int32_t H, int32_t fill);
    void showParent(RasterImage& image, int32_t W, int32_t H);
    // Gives its result through picture and text, each measured from 0 unless set; W and H are only
    // inputs.
    void layout(int32_t W, int32_t H, Point& picture, Point& text);
    std::string wrap(const std::string& caption, int32_t width);
    // Both results come back through width and height, so the caller needs two variables of its
    // own.
    void measure(const std::string& text, int32_t& width, int32_t& height);
    void drawPicture(RasterImage& image, const Point& at);
    void drawCaption(RasterImage& image, const Point& at);

    // The persisted properties; their values come from the property table.
    hcHAlign m_alignTextH{};
    // Starts as 0, which is none of the names of hcVAlign (they begin at 1). The other alignment
    // fields start the same way, so nothing should be laid out before the table's values are in.
    hcVAlign m_alignTextV{};
    hcHAlign m_alignPictureH{};
    hcOrientation m_orientation{};
    hcVAlign m_alignPictureV{};
    int32_t m_borderFillColour{};
    int32_t m_borderDownFillColour{};
    uint8_t m_borderFillTransparency{};
    int32_t m_borderColour{};
    int32_t m_margin{};
    bool m_moveContentsOnDown{};
    bool m_useMaskColour{};
    int32_t m_maskColour{};
    int32_t m_foreColour{};
    int32_t m_textSpacing{};
    // Also 0 at first, a value without a name, for which BorderWidth gives 0.
    hcBorderStyle m_borderStyle{};
    bool m_borderPopup{};
    bool m_showBorders{};
    bool m_showFocusRect{};
    bool m_highlightText{};
    int32_t m_highlightTextColour{};
    ComPtr<_StdPicture> m_picture;
    ComPtr<_StdPicture> m_hovPicture;
    ComPtr<_StdPicture> m_downPicture;
    ComPtr<_StdPicture> m_bgPicture;
    std::string m_caption;
    bool m_xpThemed{};
    uint8_t m_alphaTransparency{};
    int32_t m_downTextColour{};
    hcStyle m_style{};
    bool m_value{};
    ComPtr<_StdFont> m_font;
    // A second form of the font beside m_font, of another type; code that replaces one has to
    // think of the other.
    TextFont m_captionFont;

    // From here on the fields are run-time state with initial values of their own: a new button is
    // normal, without focus and outside any mouse event.
    hcState m_state = hcNormal;
    bool m_hasFocus = false;
    bool m_buttonFocusOnParent = false;
    bool m_inMouseEvent = false;
    bool m_leftDuringEvent = false;
    bool m_readingProperties = false;
    bool m_themeOpen = false;
    bool m_hooked = false;
    std::string m_wrappedCaption;
    __uHoverButton m_events;
};

} // namespace krWidgets3
