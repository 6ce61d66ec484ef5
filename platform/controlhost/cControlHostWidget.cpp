#include "platform/controlhost/cControlHostWidget.h"

#include "platform/com/ComError.h"
#include "platform/controlhost/cDrawnControl.h"
#include "platform/controlhost/cMimeDataObject.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/utility/QtMessageBoxPresenter.h"

#include "platform/controlhost/cVisualStyle.h"
#include "platform/raster/RasterImage.h"
#include "platform/utility/Twips.h"

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <utility>

namespace {

int16_t buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return vbLeftButton;
    case Qt::RightButton:
        return vbRightButton;
    case Qt::MiddleButton:
        return vbMiddleButton;
    default:
        return 0;
    }
}

int16_t buttonsOf(Qt::MouseButtons buttons) {
    int16_t result = 0;
    result |= (buttons & Qt::LeftButton) ? vbLeftButton : 0;
    result |= (buttons & Qt::RightButton) ? vbRightButton : 0;
    result |= (buttons & Qt::MiddleButton) ? vbMiddleButton : 0;
    return result;
}

int16_t shiftOf(Qt::KeyboardModifiers modifiers) {
    int16_t result = 0;
    result |= (modifiers & Qt::ShiftModifier) ? vbShiftMask : 0;
    result |= (modifiers & Qt::ControlModifier) ? vbCtrlMask : 0;
    result |= (modifiers & Qt::AltModifier) ? vbAltMask : 0;
    return result;
}

// The key codes the controls' key events carry: letters and digits are their upper-case character, the
// other keys have codes of their own; a key without one gives 0.
int16_t keyCodeOf(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space) {
        return static_cast<int16_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return static_cast<int16_t>(112 + (key - Qt::Key_F1));
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

bool isEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The ambient font a form gives its new controls: its own.
TextFont textFontOf(const QFont& qfont) {
    TextFont font;
    font.Name = qfont.family().toStdString();
    font.Size = qfont.pointSizeF() > 0 ? qfont.pointSizeF() : qfont.pixelSize() * 0.75;
    font.Weight = static_cast<int16_t>(qfont.weight());
    font.Italic = qfont.italic();
    font.Underline = qfont.underline();
    font.Strikethrough = qfont.strikeOut();
    return font;
}

// A control's notification runs to its end inside the widget: a host handler's error never crosses Qt's
// event loop.
template <typename Notify> void deliver(Notify notify) {
    try {
        notify();
    } catch (...) {
    }
}

} // namespace

// The extender reads the widget's geometry and moves the widget.
class cControlHostWidget::WidgetExtender : public cExtender {
public:
    explicit WidgetExtender(cControlHostWidget* widget) : m_widget(widget) {}
    void sync() {
        Left = m_widget->x() * kTwipsPerPixel;
        Top = m_widget->y() * kTwipsPerPixel;
        Width = m_widget->width() * kTwipsPerPixel;
        Height = m_widget->height() * kTwipsPerPixel;
        Visible = m_widget->isVisible();
        Enabled = m_widget->isEnabled();
    }
    void Move(double left, double top, double width, double height) override {
        m_widget->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                              twipsToPixels(height));
        sync();
    }
    void SetFocus() override { m_widget->takeFocus(); }

private:
    cControlHostWidget* m_widget;
};

// Qt's own push button in the widget's style.
class cControlHostWidget::QtVisualStyle : public cVisualStyle {
public:
    explicit QtVisualStyle(QWidget* widget) : m_widget(widget) {}

    void DrawPushButton(RasterImage& target, const tyRECT& rect, enPushButtonState state) override {
        if (target.IsEmpty()) {
            return;
        }
        QImage image = target.AsQImage();
        QPainter painter(&image);
        QStyleOptionButton option;
        option.initFrom(m_widget);
        option.rect = QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_HasFocus);
        option.state |= QStyle::State_Enabled | QStyle::State_Raised;
        switch (state) {
        case pbsHot:
            option.state |= QStyle::State_MouseOver;
            break;
        case pbsPressed:
            option.state |= QStyle::State_Sunken;
            option.state &= ~QStyle::State_Raised;
            break;
        case pbsDisabled:
            option.state &= ~QStyle::State_Enabled;
            break;
        case pbsDefaulted:
            option.features |= QStyleOptionButton::DefaultButton;
            break;
        default:
            break;
        }
        m_widget->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, m_widget);
    }

    // The style's button margin beside the contents and its frame width above and below them.
    tyMargins PushButtonMargins(enPushButtonState) override {
        const int side = m_widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, m_widget);
        const int frame = m_widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_widget);
        return {side, side, frame, frame};
    }

private:
    QWidget* m_widget;
};

cControlHostWidget::cControlHostWidget(std::unique_ptr<cDrawnControl> control, QWidget* parent)
    : QWidget(parent), m_owned(std::move(control)), m_control(m_owned.get()),
      m_extender(std::make_unique<WidgetExtender>(this)) {
    attach();
}

cControlHostWidget::cControlHostWidget(const ComPtr<IUnknown>& object, QWidget* parent)
    : QWidget(parent), m_object(object.query<IDrawnControl>()),
      m_extender(std::make_unique<WidgetExtender>(this)) {
    if (!m_object) {
        throw ComError::Standard(ceTypeMismatch, "cControlHostWidget");
    }
    m_control = &m_object->DrawnControl();
    attach();
}

void cControlHostWidget::attach() {
    m_style = std::make_unique<QtVisualStyle>(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_ambient.Font = textFontOf(font());
    m_text.SetDirection(layoutDirection());
    m_extender->Name = m_control->TypeName();
    m_control->SetSite(this);
    grabAccessKeys();
    SurfaceChanged();
}

cControlHostWidget::~cControlHostWidget() {
    if (m_keyWindow) {
        m_keyWindow->removeEventFilter(this);
    }
    if (m_object) {
        // Others may hold the object on: it must not keep a site that is going.
        m_control->SetSite(nullptr);
        m_object.reset();
    } else {
        // The control ends while its site still exists, as in a container.
        m_owned.reset();
    }
}

ComPtr<IUnknown> cControlHostWidget::Object() const {
    return m_object.query<IUnknown>();
}

void cControlHostWidget::InitProperties() {
    m_control->InitProperties();
}

void cControlHostWidget::ReadProperties(const cPropertyBag& bag) {
    m_control->ReadProperties(bag);
}

void cControlHostWidget::WriteProperties(cPropertyBag& bag) {
    m_control->WriteProperties(bag);
}

void cControlHostWidget::ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) {
    resize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    // A hidden widget hears of its new size only when shown; the control's Resize runs now.
    control.SetSize(width(), height());
}

namespace {

Qt::CursorShape cursorOf(int16_t pointer) {
    switch (pointer) {
    case vbCrosshair:
        return Qt::CrossCursor;
    case vbIbeam:
        return Qt::IBeamCursor;
    case vbSizeNESW:
        return Qt::SizeBDiagCursor;
    case vbSizeNS:
        return Qt::SizeVerCursor;
    case vbSizeNWSE:
        return Qt::SizeFDiagCursor;
    case vbSizeWE:
        return Qt::SizeHorCursor;
    case vbUpArrow:
        return Qt::UpArrowCursor;
    case vbHourglass:
        return Qt::WaitCursor;
    case vbNoDrop:
        return Qt::ForbiddenCursor;
    case vbArrowHourglass:
        return Qt::BusyCursor;
    case vbArrowQuestion:
        return Qt::WhatsThisCursor;
    case vbSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

int32_t cControlHostWidget::MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    return QtMessageBoxPresenter().present(prompt, style, title);
}

void cControlHostWidget::SurfaceChanged() {
    const int16_t pointer = m_control->MousePointer();
    const ComPtr<_StdPicture> icon = m_control->MouseIcon();
    if (pointer == vbCustom && icon && !icon->Pixels().IsEmpty()) {
        setCursor(QCursor(QPixmap::fromImage(icon->Pixels().ToQImage())));
    } else if (pointer == vbDefault || pointer == vbCustom) {
        unsetCursor();
    } else {
        setCursor(cursorOf(pointer));
    }
    setAcceptDrops(m_control->OLEDropMode() == vbOLEDropManual);
    for (const int shortcut : m_accessShortcuts) {
        setShortcutEnabled(shortcut, m_control->Enabled());
    }
    // A disabled control takes no focus, by Tab or click, and gives up the focus it (or a widget of its own)
    // has.
    const bool enabled = m_control->Enabled();
    updateFocusPolicy();
    if (!enabled) {
        passFocusOn();
        // A press under way ends here, as a release outside would end it; the rest of it reaches nobody.
        m_pressedButtons = Qt::NoButton;
        m_heardPresses = Qt::NoButton;
        m_captureReleased = false;
        m_outside = false;
        m_doubleClicked = false;
        if (m_menu) {
            m_menu->close();
        }
    }
    // The pointer left while the control was disabled: enabled again, it hears of that leave (a hover
    // button drops its hot look).
    if (enabled && std::exchange(m_leftWhileDisabled, false)) {
        deliver([this] { m_control->MouseLeave(); });
    }
}

bool cControlHostWidget::ownWidgetHasFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus != this && isAncestorOf(focus);
}

bool cControlHostWidget::hostsWidgets() const {
    return std::any_of(children().begin(), children().end(), [](const QObject* child) {
        return child->isWidgetType() && !static_cast<const QWidget*>(child)->isWindow();
    });
}

void cControlHostWidget::updateFocusPolicy() {
    setFocusPolicy(m_control->Enabled() && !hostsWidgets() ? Qt::StrongFocus : Qt::NoFocus);
}

void cControlHostWidget::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->child()->isWidgetType() && (event->added() || event->removed())) {
        updateFocusPolicy();
    }
}

namespace {

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible() &&
           !widget->focusProxy();
}

} // namespace

// A control that takes no focus (a disabled one) is not given it.
void cControlHostWidget::takeFocus() {
    if (!m_control->Enabled()) {
        return;
    }
    if (focusPolicy() != Qt::NoFocus) {
        setFocus();
        return;
    }
    for (QWidget* next = nextInFocusChain(); next != this && isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if (takesTab(next)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void cControlHostWidget::passFocusOn() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus))) {
        return;
    }
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
        if (!isAncestorOf(next) && next->window() == window() && takesTab(next)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    focus->clearFocus();
}

cExtender* cControlHostWidget::Extender() {
    m_extender->sync();
    return m_extender.get();
}

void cControlHostWidget::PropertyChanged(const std::string& name) {
    emit propertyChanged(QString::fromStdString(name));
}

void cControlHostWidget::Refresh() {
    // Inside the paint the surface is shown right after the control's Paint: asking again would loop.
    if (!m_painting) {
        update();
    }
}

std::vector<cDrawnControl*> cControlHostWidget::FormControls() {
    std::vector<cDrawnControl*> controls;
    for (cControlHostWidget* host : window()->findChildren<cControlHostWidget*>()) {
        controls.push_back(&host->Control());
    }
    if (window() == this) {
        controls.push_back(m_control);
    }
    return controls;
}

bool cControlHostWidget::ActiveControlIsButton() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window()) {
        return false;
    }
    if (qobject_cast<QPushButton*>(focus)) {
        return true;
    }
    auto* host = qobject_cast<cControlHostWidget*>(focus);
    return host && host->Control().ButtonLike();
}

cVisualStyle* cControlHostWidget::VisualStyle() {
    return m_style.get();
}

bool cControlHostWidget::ParentBackground(cDrawnControl& control, RasterImage& out) {
    QWidget* parent = parentWidget();
    if (!parent || control.ScaleWidth() <= 0 || control.ScaleHeight() <= 0) {
        return false;
    }
    // The parent's own background only: its other children (and this control) stay out of it.
    QImage image(control.ScaleWidth(), control.ScaleHeight(), QImage::Format_RGB32);
    image.fill(Qt::black);
    parent->render(&image, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    out = RasterImage::FromQImage(image);
    return true;
}

std::vector<cDrawnControl*> cControlHostWidget::ParentControls() {
    std::vector<cDrawnControl*> controls;
    if (!parentWidget()) {
        controls.push_back(m_control);
        return controls;
    }
    for (QObject* child : parentWidget()->children()) {
        if (auto* host = qobject_cast<cControlHostWidget*>(child)) {
            controls.push_back(&host->Control());
        }
    }
    return controls;
}

void cControlHostWidget::paintEvent(QPaintEvent*) {
    m_painting = true;
    deliver([this] { m_control->Paint(); });
    m_painting = false;
    QPainter painter(this);
    painter.drawImage(0, 0, m_control->Surface().AsQImage());
}

void cControlHostWidget::resizeEvent(QResizeEvent*) {
    m_control->SetSize(width(), height());
}

void cControlHostWidget::showEvent(QShowEvent*) {
    watchWindow();
    deliver([this] { m_control->Show(); });
}

void cControlHostWidget::hideEvent(QHideEvent*) {
    deliver([this] { m_control->Hide(); });
}

void cControlHostWidget::mousePressEvent(QMouseEvent* event) {
    // A press on a disabled control has not begun for it.
    if (!m_control->Enabled()) {
        m_heardPresses &= ~event->button();
        return;
    }
    beginPress(event);
}

void cControlHostWidget::beginPress(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    m_pressedButtons |= event->button();
    m_heardPresses |= event->button();
    m_captureReleased = false;
    m_outside = false;
    m_doubleClicked = false;
    deliver(
        [&] { m_control->MouseDown(buttonOf(event->button()), shiftOf(event->modifiers()), p.x(), p.y()); });
}

void cControlHostWidget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        m_pressedButtons = Qt::NoButton;
    }
    if (!m_control->Enabled() ||
        (event->buttons() != Qt::NoButton && !(event->buttons() & m_pressedButtons))) {
        return;
    }
    const QPoint p = event->position().toPoint();
    if (m_captureReleased && event->buttons() != Qt::NoButton) {
        // Qt's grab would keep the pointer on the control: the leave is reported here, once, and moves
        // outside go nowhere.
        if (!rect().contains(p)) {
            if (!m_outside) {
                m_outside = true;
                deliver([this] { m_control->MouseLeave(); });
            }
            return;
        }
        m_outside = false;
    }
    deliver([&] {
        m_control->MouseMove(buttonsOf(event->buttons()), shiftOf(event->modifiers()), p.x(), p.y());
    });
}

void cControlHostWidget::mouseReleaseEvent(QMouseEvent* event) {
    const bool heard = m_pressedButtons & event->button();
    m_pressedButtons &= ~event->button();
    if (event->buttons() == Qt::NoButton) {
        m_pressedButtons = Qt::NoButton;
    }
    if (!heard || !m_control->Enabled()) {
        m_heardPresses &= ~event->button();
        return;
    }
    const QPoint p = event->position().toPoint();
    const bool endsDoubleClick = m_doubleClicked && event->button() == Qt::LeftButton;
    if (endsDoubleClick) {
        m_doubleClicked = false;
    }
    if (m_captureReleased) {
        const bool outside = m_outside || !rect().contains(p);
        if (event->buttons() == Qt::NoButton) {
            m_captureReleased = false;
            m_leaveReported = m_outside;
            m_outside = false;
        }
        if (outside) {
            return;
        }
    }
    // A handler may end the window, and this widget with it.
    const QPointer<cControlHostWidget> self(this);
    deliver(
        [&] { m_control->MouseUp(buttonOf(event->button()), shiftOf(event->modifiers()), p.x(), p.y()); });
    if (!self) {
        return;
    }
    // A click is a left press and release over the control; the release that ends a double click is no click
    // (the double click was raised in its place).
    if (event->button() == Qt::LeftButton && rect().contains(p) && !endsDoubleClick) {
        deliver([this] { m_control->Click(); });
    }
}

void cControlHostWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_control->Enabled()) {
        m_heardPresses &= ~event->button();
        return;
    }
    // Qt delivers this in place of the second press: press, release, double click, release. Where the first
    // press did not reach the control (it was disabled then), this one is its press.
    if (!(m_heardPresses & event->button())) {
        beginPress(event);
        return;
    }
    m_pressedButtons |= event->button();
    if (event->button() == Qt::LeftButton) {
        m_doubleClicked = true;
        deliver([this] { m_control->DblClick(); });
    }
}

void cControlHostWidget::leaveEvent(QEvent*) {
    // Qt's own leave after a release outside: the control heard of that leave already.
    if (m_leaveReported) {
        m_leaveReported = false;
        return;
    }
    if (m_control->Enabled()) {
        deliver([this] { m_control->MouseLeave(); });
    } else {
        m_leftWhileDisabled = true;
    }
}

void cControlHostWidget::enterEvent(QEnterEvent*) {
    m_leaveReported = false;
    m_leftWhileDisabled = false;
}

// Keys that came to the window unused: its children, the focused widget first, left them.
void cControlHostWidget::watchWindow() {
    QWidget* current = isWindow() ? nullptr : window();
    if (current == m_keyWindow) {
        return;
    }
    if (m_keyWindow) {
        m_keyWindow->removeEventFilter(this);
    }
    m_keyWindow = current;
    if (current) {
        current->installEventFilter(this);
    }
}

bool cControlHostWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == m_keyWindow && watched == window()) {
        return takeDefaultOrCancel(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool cControlHostWidget::takeDefaultOrCancel(QKeyEvent* key) {
    if (!isVisible() || !isEnabled() || !m_control->Enabled()) {
        return false;
    }
    bool activate = false;
    if (isEnter(key)) {
        // A focused push button takes Enter itself, also outside a dialog, where Qt gives it no default role;
        // a check box drawn as one (checkable) leaves it to the default, as any check box.
        const auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        activate = m_extender->Default && !(button && !button->isCheckable());
    } else if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        activate = m_extender->Cancel;
    }
    if (!activate) {
        return false;
    }
    key->accept();
    deliver([this] { m_control->AccessKeyPress(); });
    return true;
}

void cControlHostWidget::grabAccessKeys() {
    for (const int shortcut : m_accessShortcuts) {
        releaseShortcut(shortcut);
    }
    m_accessShortcuts.clear();
    for (const char letter : m_control->AccessKeys()) {
        if (letter < 'a' || letter > 'z') {
            continue;
        }
        const auto key = static_cast<Qt::Key>(Qt::Key_A + (letter - 'a'));
        const int shortcut =
            grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, key)), Qt::WindowShortcut);
        setShortcutEnabled(shortcut, m_control->Enabled());
        m_accessShortcuts.push_back(shortcut);
    }
}

void cControlHostWidget::AccessKeysChanged() {
    grabAccessKeys();
}

// An access key shared with another control of the window only gives the focus, the next press to the next
// one, as Qt's buttons do.
bool cControlHostWidget::event(QEvent* event) {
    if (event->type() != QEvent::Shortcut) {
        return QWidget::event(event);
    }
    if (m_control->Enabled()) {
        if (static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            takeFocus();
        } else {
            deliver([this] { m_control->AccessKeyPress(); });
        }
    }
    return true;
}

void cControlHostWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_ambient.Font = textFontOf(font());
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        m_text.SetDirection(layoutDirection());
        update();
    }
}

// A key the control does not take goes on to the window, as in any Qt widget: a dialog's Enter presses its
// default button and its Esc closes it. The control, or a handler of its key events, takes a key by setting
// its code to 0; a button-like control takes Enter itself, as a focused push button does. Keys that reach the
// widget from the control's own widgets pass through.
void cControlHostWidget::keyPressEvent(QKeyEvent* event) {
    const KeyHeard heard = hearKeyCode(event, &cDrawnControl::KeyDown);
    if (heard == KeyHeard::NotHeard) {
        return;
    }
    if (heard == KeyHeard::WidgetGone) {
        event->accept();
        return;
    }
    bool taken = heard == KeyHeard::Taken;
    const QPointer<cControlHostWidget> self(this);
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).unicode() < 256) {
        const auto given = static_cast<int16_t>(text.at(0).unicode());
        int16_t ascii = given;
        deliver([&] { m_control->KeyPress(ascii); });
        if (!self) {
            event->accept();
            return;
        }
        taken = taken || (given != 0 && ascii == 0);
    }
    if (!taken && isEnter(event) && m_control->ButtonLike()) {
        deliver([this] { m_control->AccessKeyPress(); });
        taken = true;
    }
    event->setAccepted(taken);
    // A window of its own: the key came to its window here.
    if (!taken && self && isWindow()) {
        takeDefaultOrCancel(event);
    }
}

void cControlHostWidget::keyReleaseEvent(QKeyEvent* event) {
    const KeyHeard heard = hearKeyCode(event, &cDrawnControl::KeyUp);
    if (heard != KeyHeard::NotHeard) {
        event->setAccepted(heard != KeyHeard::Passed);
    }
}

cControlHostWidget::KeyHeard
cControlHostWidget::hearKeyCode(QKeyEvent* event, void (cDrawnControl::*notify)(int16_t&, int16_t)) {
    event->ignore();
    if (!m_control->Enabled() || ownWidgetHasFocus()) {
        return KeyHeard::NotHeard;
    }
    const int16_t code = keyCodeOf(event->key());
    int16_t key = code;
    const QPointer<cControlHostWidget> self(this);
    deliver([&] { (m_control->*notify)(key, shiftOf(event->modifiers())); });
    if (!self) {
        return KeyHeard::WidgetGone;
    }
    return code != 0 && key == 0 ? KeyHeard::Taken : KeyHeard::Passed;
}

void cControlHostWidget::focusInEvent(QFocusEvent*) {
    if (!m_control->Enabled()) {
        return;
    }
    m_focusReported = true;
    deliver([this] { m_control->GotFocus(); });
}

// A control disabled while it has the focus still hears that it lost it.
void cControlHostWidget::focusOutEvent(QFocusEvent*) {
    if (!std::exchange(m_focusReported, false)) {
        return;
    }
    deliver([this] { m_control->LostFocus(); });
}

namespace {

int32_t effectsOf(Qt::DropActions actions) {
    int32_t effects = vbDropEffectNone;
    effects |= (actions & Qt::CopyAction) ? vbDropEffectCopy : 0;
    effects |= (actions & Qt::MoveAction) ? vbDropEffectMove : 0;
    return effects;
}

} // namespace

// The handler narrows the offered effects; none refuses the drop.
bool cControlHostWidget::dragOver(QDropEvent* event, int16_t state) {
    const QPointF p = event->position();
    int32_t effect = effectsOf(event->possibleActions());
    const auto data = ComPtr<_DataObject>(MakeObject<cMimeDataObject>(event->mimeData()));
    m_control->OLEDragOver(data, effect, buttonsOf(event->buttons()), shiftOf(event->modifiers()),
                           static_cast<float>(p.x()), static_cast<float>(p.y()), state);
    if (effect & vbDropEffectMove) {
        event->setDropAction(Qt::MoveAction);
    } else if (effect & vbDropEffectCopy) {
        event->setDropAction(Qt::CopyAction);
    }
    return effect != vbDropEffectNone;
}

// A disabled control takes no drops, and hears nothing of a drag over it.
bool cControlHostWidget::takesDrops() const {
    return m_control->Enabled() && m_control->OLEDropMode() == vbOLEDropManual;
}

void cControlHostWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (takesDrops() && dragOver(event, vbEnter)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void cControlHostWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (takesDrops() && dragOver(event, vbOver)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void cControlHostWidget::dragLeaveEvent(QDragLeaveEvent*) {
    if (takesDrops()) {
        int32_t effect = vbDropEffectNone;
        const auto data = ComPtr<_DataObject>(MakeObject<cMimeDataObject>(nullptr));
        const QPoint p = mapFromGlobal(QCursor::pos());
        m_control->OLEDragOver(data, effect, 0, 0, static_cast<float>(p.x()), static_cast<float>(p.y()),
                               vbLeave);
    }
}

void cControlHostWidget::dropEvent(QDropEvent* event) {
    if (!takesDrops()) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    int32_t effect = effectsOf(event->possibleActions());
    const auto data = ComPtr<_DataObject>(MakeObject<cMimeDataObject>(event->mimeData()));
    m_control->OLEDragDrop(data, effect, buttonsOf(event->buttons()), shiftOf(event->modifiers()),
                           static_cast<float>(p.x()), static_cast<float>(p.y()));
    if (effect == vbDropEffectNone) {
        event->ignore();
        return;
    }
    event->setDropAction((effect & vbDropEffectMove) ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void cControlHostWidget::PopupMenu(const std::vector<cMenuEntry>& entries, int32_t x, int32_t y,
                                   std::function<void(int32_t)> chosen) {
    QMenu menu;
    std::vector<QAction*> actions;
    for (const cMenuEntry& entry : entries) {
        QAction* action = entry.Text == "-" ? menu.addSeparator()
                                            : menu.addAction(QString::fromStdString(entry.Text));
        action->setCheckable(entry.Checked);
        action->setChecked(entry.Checked);
        action->setEnabled(entry.Enabled);
        action->setVisible(entry.Visible);
        actions.push_back(action);
    }
    const QPointer<cControlHostWidget> self(this);
    m_menu = &menu;
    QAction* picked = menu.exec(mapToGlobal(QPoint(x, y)));
    if (!self || !picked || !chosen) {
        return;
    }
    for (size_t i = 0; i < actions.size(); ++i) {
        if (actions[i] == picked) {
            chosen(static_cast<int32_t>(i));
            return;
        }
    }
}
