#include "widgets/dialogs/frmGoodInputBox.h"

#include "widgets/dialogs/DialogText.h"
#include "widgets/dialogs/Mirrored.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Qt draws a masked field with its style's password character; this style names the caller's.
class MaskStyle : public QProxyStyle {
public:
    explicit MaskStyle(QChar mask) : m_mask(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return m_mask.unicode();
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    QChar m_mask;
};

} // namespace

cInputLine::cInputLine(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, &cInputLine::edited);
}

void cInputLine::SetMaskCharacter(QChar mask) {
    auto* style = new MaskStyle(mask);
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

void cInputLine::SetTextWhole(const QString& text) {
    m_accepted = text;
    setText(text);
}

void cInputLine::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
}

void cInputLine::edited(const QString& text) {
    // An edit that grows the text past the limit keeps as much of what it inserted as fits, from its start,
    // as an edit box cuts a paste; a longer text given by the caller stays.
    if (m_limit > 0 && text.size() > m_limit && text.size() > m_accepted.size()) {
        // The insertion ends at the cursor; it starts where the text before it stops being the old text's.
        const qsizetype end = cursorPosition();
        const qsizetype after = text.size() - end;
        qsizetype start = 0;
        while (start < end && start < m_accepted.size() - after && text[start] == m_accepted[start]) {
            ++start;
        }
        const qsizetype room = std::max<qsizetype>(0, m_limit - (start + after));
        // The limit counts UTF-16 units, as the field's length does; the cut falls between characters only,
        // never inside a surrogate pair or between a letter and its combining marks.
        qsizetype cut = start + std::min(room, end - start);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        characters.setPosition(cut);
        if (!characters.isAtBoundary()) {
            cut = std::max<qsizetype>(start, characters.toPreviousBoundary());
        }
        const QString kept = text.mid(start, cut - start);
        m_accepted = text.left(start) + kept + text.mid(end);
        setText(m_accepted);
        setCursorPosition(static_cast<int>(start + kept.size()));
        return;
    }
    m_accepted = text;
}

frmGoodInputBox::frmGoodInputBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmGoodInputBox");
    setFixedSize(px(3450), px(2070));

    lblCaption = new QLabel(this);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setWordWrap(true);
    lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Text1 = new cInputLine(this);
    Text1->setObjectName("Text1");
    Text1->setFont(QFont("Arial", 10));

    cmdOk = new QPushButton("OK", this);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);

    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    layOut();

    setTabOrder(Text1, cmdCancel);
    setTabOrder(cmdCancel, cmdOk);
    connect(cmdOk, &QPushButton::clicked, this, &frmGoodInputBox::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &frmGoodInputBox::reject);
}

void frmGoodInputBox::layOut() {
    lblCaption->setGeometry(Mirrored(this, QRect(px(180), px(120), px(3075), px(1035))));
    Text1->setGeometry(Mirrored(this, QRect(px(180), px(1200), px(3075), px(345))));
    cmdOk->setGeometry(Mirrored(this, QRect(px(2160), px(1620), px(1155), px(375))));
    cmdCancel->setGeometry(Mirrored(this, QRect(px(120), px(1620), px(1155), px(375))));
}

void frmGoodInputBox::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        layOut();
    }
}

void frmGoodInputBox::ok() {
    m_cancelled = false;
    m_tag = Text1->text();
    hide();
}

void frmGoodInputBox::reject() {
    m_cancelled = true;
    m_tag.clear();
    hide();
}

// Activated or deactivated, the box sets the screen's pointer to the default: a wait cursor the host set
// does not stay over it.
bool frmGoodInputBox::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        while (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
        }
    }
    return QDialog::event(event);
}

void frmGoodInputBox::closeEvent(QCloseEvent* event) {
    // The close box hides the dialog and leaves the cancel flag as it is.
    event->ignore();
    hide();
}
