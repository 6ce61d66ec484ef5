/*
 * Combines a caption, a path box and a browse button into one widget that lets the user type a
 * path or pick it from a dialog. A click goes to browse, which offers the dialog's settings to
 * listeners through a signal, shows the dialog and stores a non-empty answer through the FilePath
 * setter. Typed and stored paths both reach the owner as Changed. Geometry is worked out in
 * layOut, which runs again on a resize or a change of orientation or browser type. Colours are
 * split: applyColours paints the surroundings, while Enabled paints the path box.
 */
#include "server/settings/uFilePathBrowse.h"

#include "platform/utility/QtColour.h"
#include "platform/utility/cControlUtility.h"
#include "platform/utility/cDialogUtility.h"
#include "platform/utility/cFileUtility.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

// These literals do not fit a signed 32-bit integer, hence the casts.
constexpr int32_t kWindowBackground = static_cast<int32_t>(0x80000005);
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000F);
constexpr int32_t kWindowText = static_cast<int32_t>(0x80000008);
constexpr int32_t kGreyText = static_cast<int32_t>(0x80000010);
// Explorer-style dialog; the multiple-selection bit is never passed on.
constexpr int32_t kExplorerFlag = 0x80000;
constexpr int32_t kMultiSelectFlag = 0x200;

// Sets the role for all palette groups, so the colour also holds while the widget is disabled or
// its window inactive.
void setRole(QWidget* w, QPalette::ColorRole role, int32_t ole) {
    QPalette p = w->palette();
    p.setColor(QPalette::All, role, QtColour(ole));
    w->setPalette(p);
}

} // namespace

uFilePathBrowse::uFilePathBrowse(QWidget* parent)
    : QWidget(parent), m_lblCaption(new QLabel(this)), m_txtPath(new QLineEdit(this)),
      m_cmdBrowse(new QToolButton(this)) {
    m_lblCaption->setObjectName("lblCaption");
    m_txtPath->setObjectName("txtPath");
    m_cmdBrowse->setObjectName("cmdBrowse");
    resize(Pixels(4800), Pixels(1365));
    // These positions are provisional, as layOut replaces them below; the button's width is what
    // it reads back and keeps.
    m_lblCaption->setGeometry(Pixels(60), Pixels(60), Pixels(4155), Pixels(255));
    m_txtPath->setGeometry(Pixels(60), Pixels(420), Pixels(3315), Pixels(315));
    m_cmdBrowse->setGeometry(Pixels(3420), Pixels(420), Pixels(345), Pixels(330));
    m_cmdBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_cmdBrowse->setAutoRaise(false);
    ControlUtility.ClickOnEnter(m_cmdBrowse);
    m_lblCaption->setText("Please enter a filename");
    m_lblCaption->adjustSize();
    // Without auto-fill, Qt would not paint the Window colour that applyColours sets on a plain
    // widget or label.
    setAutoFillBackground(true);
    m_lblCaption->setAutoFillBackground(true);
    applyColours();
    Enabled(true);

    // Focus given to the control lands in its text box.
    setFocusProxy(m_txtPath);
    m_txtPath->installEventFilter(this);
    connect(m_txtPath, &QLineEdit::textChanged, this, [this] { emit Changed(); });
    connect(m_cmdBrowse, &QToolButton::clicked, this, &uFilePathBrowse::browse);
    layOut();
}

void uFilePathBrowse::Orientation(int32_t value) {
    m_orientation = value;
    layOut();
}

// 0 opens a file, 1 saves one and 2 picks a folder; with any other value the button does nothing.
void uFilePathBrowse::BrowserType(int32_t value) {
    m_browserType = value;
    layOut();
}

std::string uFilePathBrowse::Caption() const {
    return m_lblCaption->text().toStdString();
}

void uFilePathBrowse::Caption(const std::string& value) {
    m_lblCaption->setText(QString::fromStdString(value));
    if (!value.empty()) {
        m_lblCaption->adjustSize();
    }
}

std::string uFilePathBrowse::FilePath() const {
    return m_txtPath->text().toStdString();
}

void uFilePathBrowse::FilePath(const std::string& value) {
    m_txtPath->setText(QString::fromStdString(value));
    // textChanged stays silent when the text is the same, so this emit guarantees a signal; a
    // differing path raises Changed twice.
    emit Changed();
}

void uFilePathBrowse::Enabled(bool value) {
    setEnabled(value);
    m_lblCaption->setEnabled(value);
    m_txtPath->setEnabled(value);
    m_cmdBrowse->setEnabled(value);
    setRole(m_txtPath, QPalette::Base, value ? kWindowBackground : kButtonFace);
    setRole(m_txtPath, QPalette::Text, value ? kWindowText : kGreyText);
}

void uFilePathBrowse::BackColour(int32_t value) {
    m_backColour = value;
    applyColours();
}

void uFilePathBrowse::ForeColour(int32_t value) {
    m_foreColour = value;
    applyColours();
}

void uFilePathBrowse::applyColours() {
    setRole(this, QPalette::Window, m_backColour);
    setRole(m_cmdBrowse, QPalette::Button, m_backColour);
    setRole(m_lblCaption, QPalette::Window, m_backColour);
    setRole(this, QPalette::WindowText, m_foreColour);
    setRole(m_lblCaption, QPalette::WindowText, m_foreColour);
}

void uFilePathBrowse::browse() {
    std::string result;
    if (m_browserType == 0 || m_browserType == 1) {
        const std::string current = FilePath();
        std::string initDir = FileUtility.DialogStartFolder(current);
        std::string initFile = current;
        std::string title = m_browserType == 0 ? "Select a file to open..." : "Select a file to save...";
        // The filter is a label and a pattern, each ended by a NUL, so it must stay a std::string:
        // read as a C string it would stop after the label.
        std::string filter = std::string("All Files (*.*)") + '\0' + "*.*" + '\0';
        int32_t flags = kExplorerFlag;
        std::string defExt;
        emit GetFileBrowserInfo(title, defExt, filter, flags, initFile, initDir);
        // Cleared after the signal so that a listener cannot switch it on: 0x80200 becomes
        // 0x80000.
        flags &= ~kMultiSelectFlag;
        result = m_browserType == 0
                     ? DialogUtility.ShowOpenDialog(this, initDir, filter, initFile, defExt, flags, title)
                     : DialogUtility.ShowSaveDialog(this, initDir, filter, initFile, defExt, flags, title);
    } else if (m_browserType == 2) {
        std::string initDir = FilePath();
        std::string title = "Select a folder...";
        bool newStyle = true;
        emit GetFolderBrowserInfo(newStyle, title, initDir);
        result = DialogUtility.BrowseForFolder(this, title, initDir, newStyle);
    } else {
        return;
    }
    // An empty result keeps the current path and raises no Changed.
    if (!result.empty()) {
        FilePath(result);
    }
}

void uFilePathBrowse::layOut() {
    const bool captioned = !m_lblCaption->text().isEmpty();
    if (captioned) {
        m_lblCaption->adjustSize();
    } else {
        m_lblCaption->resize(0, m_lblCaption->height());
    }
    const int buttonWidth = m_cmdBrowse->width();
    const int boxHeight = this->boxHeight();
    if (m_orientation == 1) {
        m_lblCaption->move(0, 0);
        const int top = m_lblCaption->y() + m_lblCaption->height() + Pixels(30);
        m_txtPath->setGeometry(0, top, width() - buttonWidth - Pixels(30), boxHeight);
    } else {
        m_lblCaption->move(0, Pixels(45));
        const int left = m_lblCaption->x() + m_lblCaption->width() + (captioned ? Pixels(120) : 0);
        // Example in the units given to Pixels, ignoring rounding: at width 4800 with a 1200
        // caption and 345 button, left is 1320 and the box 3075 wide; the button spans 4425 to
        // 4770, leaving a 30 margin. In the stacked layout it ends flush with the right edge.
        m_txtPath->setGeometry(left, 0, width() - buttonWidth - left - Pixels(60), boxHeight);
    }
    m_cmdBrowse->setGeometry(m_txtPath->x() + m_txtPath->width() + Pixels(30), m_txtPath->y(), buttonWidth,
                             std::max(Pixels(330), boxHeight));
}

int uFilePathBrowse::boxHeight() const {
    // The designed height, taller where the font needs it.
    return std::max(Pixels(315), m_txtPath->sizeHint().height());
}

// The 3000 allows for box and button together; the height takes the taller of the two, as layOut
// does.
QSize uFilePathBrowse::sizeHint() const {
    const QSize caption = m_lblCaption->text().isEmpty() ? QSize(0, 0) : m_lblCaption->sizeHint();
    const int box = std::max(boxHeight(), Pixels(330));
    if (m_orientation == 1) {
        return QSize(std::max(caption.width(), Pixels(3000)), caption.height() + Pixels(30) + box);
    }
    return QSize(caption.width() + Pixels(120) + Pixels(3000), std::max(box, caption.height() + Pixels(45)));
}

void uFilePathBrowse::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

bool uFilePathBrowse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_txtPath && event->type() == QEvent::FocusIn) {
        ControlUtility.SelectAllText(m_txtPath);
    }
    // The base class returns false, so the text box still handles the focus event itself.
    return QWidget::eventFilter(watched, event);
}
