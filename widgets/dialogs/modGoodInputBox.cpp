/*
 * Runs frmGoodInputBox once and turns its outcome into a return code and a text. The box is filled
 * completely before it is shown, and in both modes the call returns only after the box has gone,
 * so Answer is final by then.
 */
#include "widgets/dialogs/modGoodInputBox.h"

#include "platform/utility/cGeneralUtility.h"
#include "widgets/dialogs/DialogText.h"
#include "widgets/dialogs/ProfileRegistry.h"
#include "widgets/dialogs/frmGoodInputBox.h"

#include <QApplication>
#include <QLabel>

#include <memory>

int32_t GoodInputBox(const std::string& Prompt, const std::string& Title, const std::string& Default,
                     int32_t MaxLength, std::string& Answer, QWidget* OwnerForm,
                     const std::string& PasswordChar, bool Modal, int32_t BackColour, const QIcon* Icon) {
    auto dialog = std::make_unique<frmGoodInputBox>(OwnerForm);
    if (Icon) {
        dialog->setWindowIcon(*Icon);
    } else if (OwnerForm) {
        dialog->setWindowIcon(OwnerForm->windowIcon());
    }

    // Red sits in the lowest byte: 0x0000FF is pure red.
    const int32_t rgb = GeneralUtility.TranslateColour(BackColour);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    dialog->setWindowTitle(qtext(ProfileRegistry::TrimSpaces(Title)));
    dialog->lblCaption->setText(qtext(ProfileRegistry::TrimSpaces(Prompt)));

    dialog->Text1->SetTextWhole(qtext(Default));
    // A negative MaxLength becomes 0, meaning no limit.
    dialog->Text1->SetTypingLimit(std::max(0, MaxLength));
    if (!PasswordChar.empty()) {
        dialog->Text1->SetMaskCharacter(qtext(PasswordChar).at(0));
    }
    dialog->Text1->setFocus();

    if (Modal) {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->exec();
    } else {
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        // Without modality the call still has to wait: events are handled here, so other windows
        // stay usable, until the box is hidden.
        while (dialog->isVisible()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // Both results are read before reset() destroys the dialog.
    const bool cancelled = dialog->Cancelled();
    Answer = cancelled ? "" : ansi(dialog->Answer());
    dialog.reset();
    if (OwnerForm) {
        OwnerForm->show();
        OwnerForm->activateWindow();
    }
    return cancelled ? -1 : 0;
}
