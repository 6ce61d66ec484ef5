#include "platform/utility/QtMessageBoxPresenter.h"

#include "platform/utility/DialogOwner.h"
#include "platform/utility/TitleBar.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include <vector>

int32_t QtMessageBoxPresenter::present(const std::string& prompt, int32_t style, const std::string& title) {
    using namespace MsgBoxResult;
    // Owned, the box opens over the window that asked instead of at the middle of the screen. An owner that
    // goes while the box is open takes the box with it, so the box is not ours to delete then.
    auto owned = std::make_unique<QMessageBox>(DialogOwner());
    const QPointer<QMessageBox> alive = owned.get();
    QMessageBox& box = *owned;
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(prompt));
    switch (style & 0x70) {
    case MsgBoxStyle::vbCritical: box.setIcon(QMessageBox::Critical); break;
    case MsgBoxStyle::vbQuestion: box.setIcon(QMessageBox::Question); break;
    case MsgBoxStyle::vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgBoxStyle::vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int32_t answer;
    };
    std::vector<Button> buttons;
    switch (style & 7) {
    case MsgBoxStyle::vbOKCancel: buttons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case MsgBoxStyle::vbAbortRetryIgnore:
        buttons = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
        break;
    case MsgBoxStyle::vbYesNoCancel:
        buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
        break;
    case MsgBoxStyle::vbYesNo: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case MsgBoxStyle::vbRetryCancel: buttons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: buttons = {{QMessageBox::Ok, vbOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const auto& b : buttons) {
        all |= b.qt;
    }
    box.setStandardButtons(all);
    const int32_t fallback = defaultAnswer(style);
    for (const auto& b : buttons) {
        if (b.answer == fallback) {
            box.setDefaultButton(b.qt);
        }
    }
    // Qt sizes a box for its text and leaves its title only a little room: a short message ("Cache Cleared")
    // would have the window manager cut the program's title. Added last, as Qt remakes the layout when the
    // icon or the buttons are set.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(TitleBarWidth(box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int clicked = box.exec();
    if (!alive) {
        (void)owned.release();
    }
    for (const auto& b : buttons) {
        if (clicked == b.qt) {
            return b.answer;
        }
    }
    // Closed with the window's close box: the answer of Cancel where there is one, else the default.
    for (const auto& b : buttons) {
        if (b.answer == vbCancel) {
            return vbCancel;
        }
    }
    return fallback;
}

bool QtMessageBoxPresenter::displayAvailable() {
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && platform != "offscreen" &&
           platform != "minimal";
}
