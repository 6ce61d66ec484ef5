#pragma once

#include "platform/com/ComPtr.h"
#include "platform/controlhost/IDrawnControl.h"
#include "platform/controlhost/QtTimerService.h"
#include "platform/controlhost/cAmbientProperties.h"
#include "platform/controlhost/cButtonSite.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cExtender.h"
#include "platform/raster/QtTextEngine.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QKeyEvent;
class QMenu;
class cDrawnControl;
class cPropertyBag;

// Hosts one drawn control in a real window: hands it its size, paint, mouse, key, focus and drop
// notifications, shows its surface and honours its enabled state (no focus, no mouse, key or drop
// notifications, and a disable ends a press under way), pointer, icon and drop mode. A control made of
// widgets of its own (placed in HostWidget) is no Tab stop itself: its widgets are. The extender's positions
// are twips (15 to the pixel). Keys go Qt's way: the focused widget and its parents first; Enter and Escape
// reach a default or cancel control only when they come to its window unused, and an access key is a
// window shortcut, which the focused widget may take first (ShortcutOverride). Its text is laid out in the
// widget's direction, and its ambient font is the widget's font.
class cControlHostWidget : public QWidget, public cControlSite, public cButtonSite {
    Q_OBJECT
public:
    explicit cControlHostWidget(std::unique_ptr<cDrawnControl> control, QWidget* parent = nullptr);
    // Hosts a control object created by a control library (by ProgID). Throws ComError ceTypeMismatch for an
    // object that is not a control. The widget holds the object; the control's site is cleared before the
    // widget lets go of it.
    explicit cControlHostWidget(const ComPtr<IUnknown>& object, QWidget* parent = nullptr);
    ~cControlHostWidget() override;

    cDrawnControl& Control() { return *m_control; }
    // The hosted object; empty for a control handed over as a C++ object.
    ComPtr<IUnknown> Object() const;

    // The container's steps of a control's persistence: a new control, one loaded from a bag, saving it.
    void InitProperties();
    void ReadProperties(const cPropertyBag& bag);
    void WriteProperties(cPropertyBag& bag);

    const cAmbientProperties& Ambient() const override { return m_ambient; }
    cAmbientProperties& AmbientValues() { return m_ambient; }
    cExtender* Extender() override;
    void PropertyChanged(const std::string& name) override;
    void Refresh() override;
    std::vector<cDrawnControl*> ParentControls() override;
    cTimerService& Timers() override { return m_timers; }
    TextEngine& Text() override { return m_text; }
    void ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) override;
    void SurfaceChanged() override;
    // A QMenu; the choice is handed on once the menu has closed, unless this host has ended meanwhile.
    void PopupMenu(const std::vector<cMenuEntry>& entries, int32_t x, int32_t y,
                   std::function<void(int32_t)> chosen) override;
    QWidget* HostWidget() override { return this; }
    // A message box owned by this window.
    int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title) override;
    cButtonSite* ButtonSite() override { return this; }
    void AccessKeysChanged() override;
    std::vector<cDrawnControl*> FormControls() override;
    bool ActiveControlIsButton() override;
    cVisualStyle* VisualStyle() override;
    bool ParentBackground(cDrawnControl& control, RasterImage& out) override;
    void ReleaseCapture() override { m_captureReleased = true; }

signals:
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class WidgetExtender;
    class QtVisualStyle;

    void attach();
    // Follows the window the widget is in: keys that reach it unused may be the control's.
    void watchWindow();
    // What became of a key given to the control's KeyDown or KeyUp: not given (a disabled control, or a key
    // for one of its own widgets), the widget ended in the handler, or the control took it (set its code
    // to 0) or let it pass.
    enum class KeyHeard { NotHeard, WidgetGone, Taken, Passed };
    KeyHeard hearKeyCode(QKeyEvent* event, void (cDrawnControl::*notify)(int16_t&, int16_t));
    // Enter or Escape that reached the window unused, for the window's default or cancel control.
    bool takeDefaultOrCancel(QKeyEvent* event);
    void grabAccessKeys();
    void beginPress(QMouseEvent* event);
    bool dragOver(QDropEvent* event, int16_t state);
    bool takesDrops() const;
    void updateFocusPolicy();
    // The control's widgets, where it placed any in this one.
    bool hostsWidgets() const;
    // A key to one of those widgets passes through this one unheard.
    bool ownWidgetHasFocus() const;
    // Gives the focus to the control, or to its first widget that takes Tab.
    void takeFocus();
    // The focus leaves the control and its widgets for the next Tab stop outside them.
    void passFocusOn();

    ComPtr<IDrawnControl> m_object;
    std::unique_ptr<cDrawnControl> m_owned;
    cDrawnControl* m_control = nullptr;
    bool m_painting = false;
    std::unique_ptr<WidgetExtender> m_extender;
    cAmbientProperties m_ambient;
    QtTimerService m_timers;
    QtTextEngine m_text;
    std::unique_ptr<QtVisualStyle> m_style;
    // A press whose control gave up the capture: the widget reports the leave itself while the button is held
    // and drops a release outside.
    bool m_captureReleased = false;
    bool m_outside = false;
    bool m_leaveReported = false;
    // A left double click whose release is still to come: that release is no click of its own.
    bool m_doubleClicked = false;
    // The control heard GotFocus and has yet to hear LostFocus.
    bool m_focusReported = false;
    // The pointer left a disabled control, which hears of it once enabled.
    bool m_leftWhileDisabled = false;
    // The buttons whose press reached the control and is not yet released. A press made while the control was
    // disabled, or ended by a disable, is none of them: its moves and its release reach nobody, also where
    // the control is enabled again while the button is still held.
    Qt::MouseButtons m_pressedButtons;
    // The buttons whose last press reached the control: a double click whose first press did not is a press.
    Qt::MouseButtons m_heardPresses;
    // The control's popup menu while it is open.
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_keyWindow;
    std::vector<int> m_accessShortcuts;
};
