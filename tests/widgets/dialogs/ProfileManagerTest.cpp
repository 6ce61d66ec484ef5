/*
 * Drives the profile manager dialog by its own buttons, options and list, then compares the list's
 * rows, the message box texts and the registry with what the step should have left. A test seeds
 * the registry first and opens the form second. Clicks that raise a question or the name box block
 * until it is answered, so the reply is set up beforehand: yes or no through Boxes->Answers, the
 * name through Type. Several tests reopen the form on the same registry, so what one block stored
 * is the next block's starting state.
 */
#include "tests/widgets/dialogs/DialogsTest.h"

#include "tests/support/Patience.h"
#include "tests/support/ShippedFont.h"
#include "widgets/dialogs/frmGoodInputBox.h"
#include "widgets/dialogs/frmProfileManagement.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using MsgBoxResult::vbNo;
using MsgBoxResult::vbYes;

// Ends in a backslash so that a profile's name can be appended directly; a call that wants the key
// itself has to cut the last character off or spell the path without it.
const std::string kProfiles = "SOFTWARE\\Korrin\\Profiles\\";

class ProfileManagerTest : public DialogsTest {
protected:
    // Opens the form without a modal loop, so the test goes on at once and can click its widgets.
    // Profiles and the switch have to be in the registry before this call, since tests compare the
    // rows straight after it. The caller owns the form, and the end of the caller's scope destroys
    // it.
    std::unique_ptr<frmProfileManagement> Open() {
        auto form = std::make_unique<frmProfileManagement>();
        form->UpdateDisplay();
        form->show();
        return form;
    }
    // Gives one string per row in list order, the description column before the slash and the key
    // name after it: a profile A without a description reads "A Profile/A".
    static std::vector<std::string> Rows(frmProfileManagement& form) {
        std::vector<std::string> rows;
        for (int i = 0; i < form.lvwProfiles->topLevelItemCount(); ++i) {
            const auto* row = form.lvwProfiles->topLevelItem(i);
            rows.push_back(row->text(0).toStdString() + "/" + row->text(1).toStdString());
        }
        return rows;
    }
    // The open description editor, if any; a closed one may linger hidden until it is deleted.
    static QLineEdit* Editor(frmProfileManagement& form) {
        // findChildren searches the whole subtree, which is needed because Qt parents an item
        // editor to the list's viewport and not to the list itself.
        for (auto* editor : form.lvwProfiles->findChildren<QLineEdit*>()) {
            if (editor->isVisible()) {
                return editor;
            }
        }
        // Null means that no description is in editing; tests check for that as well as for an
        // open editor.
        return nullptr;
    }
    // Delete and rename act on the current row, so this comes before their clicks. The index
    // counts from 0 in the order that Rows gives.
    static void Select(frmProfileManagement& form, int index) {
        form.lvwProfiles->setCurrentItem(form.lvwProfiles->topLevelItem(index));
    }
    // Answers the input box with the text, or cancels it.
    static void Type(const QString& text, bool ok = true) {
        // Has to be called before the click that opens the box, because that click returns only
        // once the box is closed. The callback runs after Type has returned, so it holds copies of
        // text and ok, not references.
        WhenShown("frmGoodInputBox", [text, ok](QWidget* window) {
            auto* box = static_cast<frmGoodInputBox*>(window);
            EXPECT_EQ(box->windowTitle(), "Create New Profile");
            QTest::keyClicks(box->Text1, text);
            (ok ? box->cmdOk : box->cmdCancel)->click();
        });
    }
};

// With nothing stored, opening the form is enough to write Profile1 to the registry; no button is
// pressed here. The switch is not stored either, and that counts as single profile mode.
TEST_F(ProfileManagerTest, AnEmptyStoreShowsTheStandardProfile) {
    auto form = Open();
    EXPECT_EQ(Rows(*form), std::vector<std::string>{"Standard Profile/Profile1"});
    EXPECT_EQ(Read(kProfiles + "Profile1", "ProfileDescription"), "Standard Profile");
    EXPECT_TRUE(form->optSingleProfiles->isChecked());
}

// In the shipped fonts the options show their texts whole: where the design's room is too small the dialog
// widens with its frame, and the heading option still ends inside the frame it stands on.
TEST_F(ProfileManagerTest, TheOptionsShowTheirTextsWholeInTheShippedFonts) {
    // An ASSERT leaves the test early, so the application's font is put back by a destructor. The
    // old font is read here, before the loop sets the first one; otherwise later tests would lay
    // out their dialogs in the wrong font.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{QApplication::font()};
    struct FontCase {
        const char* family;
        double points;
        bool designWidth;
    };
    // Only the first case fits the design's width. The other two need more room for the option
    // texts, so the form has to come out at a different width.
    for (const FontCase& c : {FontCase{"Liberation Sans", 8, true}, FontCase{"DejaVu Sans", 9, false},
                              FontCase{"DejaVu Sans", 12, false}}) {
        SCOPED_TRACE(c.family + std::string(" ") + std::to_string(c.points));
        QFont font;
        ASSERT_TRUE(ShippedFont(c.family, c.points, font));
        // Set before Open, since the form takes its size from the font that is in force when it is
        // built and shown.
        QApplication::setFont(font);
        auto form = Open();
        const QRect frame = form->fraMultipleProfiles->geometry();
        for (QRadioButton* option : {form->optSingleProfiles, form->optAllowMultipleProfiles}) {
            EXPECT_GE(option->width(), option->sizeHint().width()) << option->text().toStdString();
            EXPECT_LE(option->geometry().right(), frame.right());
        }
        // QRect::right() is left + width - 1, so the last pixel column inside a form of width 452
        // is 451.
        EXPECT_LE(frame.right(), form->width() - 1);
        // The button's place is measured inside the frame, so it is held against the frame's width
        // and not against its right edge within the form.
        EXPECT_LE(form->cmdDeleteProfile->geometry().right(), frame.width());
        EXPECT_LT(form->lvwProfiles->geometry().right(), form->cmdAddProfile->x());
        EXPECT_LE(form->cmdCancel->geometry().right(), form->width() - 1);
        // 6780 / 15 is 452 pixels. Comparing the result with the flag checks both directions: the
        // first font must keep this width and the others must not.
        EXPECT_EQ(form->width() == 6780 / 15, c.designWidth);
    }
}

// B's description is two spaces, which counts as none, so its row falls back to the name followed
// by "Profile", just as A's does.
TEST_F(ProfileManagerTest, TheModeEnablesTheListAndARowTheRowButtons) {
    AddProfile("A");
    AddProfile("B", "  ");
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin\\Profiles", "EnableMultipleProfiles", 1);
    auto form = Open();
    EXPECT_EQ(Rows(*form), (std::vector<std::string>{"A Profile/A", "B Profile/B"}));
    EXPECT_TRUE(form->optAllowMultipleProfiles->isChecked());
    EXPECT_TRUE(form->cmdAddProfile->isEnabled());
    EXPECT_FALSE(form->cmdDeleteProfile->isEnabled()) << "no row was selected at load";

    Select(*form, 1);
    EXPECT_TRUE(form->cmdDeleteProfile->isEnabled());
    EXPECT_TRUE(form->cmdRename->isEnabled());

    // The single option disables the frame, and the list and the add button go with it.
    form->optSingleProfiles->click();
    EXPECT_FALSE(form->fraMultipleProfiles->isEnabled());
    EXPECT_FALSE(form->lvwProfiles->isEnabled());
    EXPECT_FALSE(form->cmdAddProfile->isEnabled());
    // Row 1 was current before the mode went to single. Coming back does not restore it: row 0
    // becomes current.
    form->optAllowMultipleProfiles->click();
    EXPECT_TRUE(form->lvwProfiles->isEnabled());
    EXPECT_EQ(form->lvwProfiles->currentItem(), form->lvwProfiles->topLevelItem(0)) << "the top-left row";
}

// The typed name serves twice. Without its space it is the key, Studio2, and as typed it is the
// first description, "Studio 2". The new row becomes current and goes straight into editing, so
// the user can change that description at once.
TEST_F(ProfileManagerTest, AddingStudio2MakesItAndStartsTheDescriptionEdit) {
    auto form = Open();
    form->optAllowMultipleProfiles->click();
    Type("Studio 2");
    Boxes->Answers = {vbYes};
    form->cmdAddProfile->click();

    ASSERT_EQ(Boxes->Prompts.size(), 1u);
    EXPECT_EQ(Boxes->Prompts[0],
              "This will create a new Profile called 'Studio2' with the Description 'Studio 2'"
              "\n\nDo you want this Profile created?");
    EXPECT_EQ(Read(kProfiles + "Studio2", "ProfileDescription"), "Studio 2");
    EXPECT_EQ(Rows(*form), (std::vector<std::string>{"Standard Profile/Profile1", "Studio 2/Studio2"}));
    EXPECT_EQ(form->lvwProfiles->currentItem(), form->lvwProfiles->topLevelItem(1));
    auto* editor = Editor(*form);
    ASSERT_TRUE(editor) << "the description is in editing";
    EXPECT_EQ(editor->text(), "Studio 2");
}

TEST_F(ProfileManagerTest, RefusedNamesWriteNothing) {
    AddProfile("Studio2", "Kept");
    // The flag confirmed tells whether the creation question comes before the refusal. "!?-."
    // leaves no letter or digit to make a key of, so the refusal is the one message. "STUDIO 2"
    // reduces to a usable name and is asked about first; only then is it found to match Studio2
    // regardless of case, which makes two messages.
    const struct {
        const char* typed;
        bool confirmed;
        std::string message;
    } cases[] = {
        {"   ", false, "You can only use letters and numbers in the name for a Profile"},
        {"!?-.", false, "You can only use letters and numbers in the name for a Profile"},
        {"studio2", true, "There is already a Profile with that name"},
        {"STUDIO 2", true, "There is already a Profile with that name"},
    };
    for (const auto& c : cases) {
        auto form = Open();
        form->optAllowMultipleProfiles->click();
        // Boxes is shared by the cases, so the messages of the case before have to go or the count
        // below would include them.
        Boxes->Prompts.clear();
        Boxes->Answers = {vbYes};
        Type(c.typed);
        form->cmdAddProfile->click();
        ASSERT_FALSE(Boxes->Prompts.empty());
        EXPECT_EQ(Boxes->Prompts.back(), c.message) << c.typed;
        EXPECT_EQ(Boxes->Prompts.size(), c.confirmed ? 2u : 1u) << c.typed;
        EXPECT_EQ(Profiles(), std::vector<std::string>{"Studio2"}) << c.typed;
        // The stored description shows that a clashing name did not write over the profile already
        // there.
        EXPECT_EQ(Read(kProfiles + "Studio2", "ProfileDescription"), "Kept") << c.typed;
    }
}

// There are two ways out, and both leave the store alone. Cancelling the name box ends the matter
// without a question, even though a name was typed; with the name accepted, No to the question
// does the same.
TEST_F(ProfileManagerTest, CancellingTheNameOrTheQuestionAddsNothing) {
    AddProfile("Studio2");
    auto form = Open();
    form->optAllowMultipleProfiles->click();
    Type("Other", false);
    form->cmdAddProfile->click();
    EXPECT_TRUE(Boxes->Prompts.empty());
    Type("Other");
    Boxes->Answers = {vbNo};
    form->cmdAddProfile->click();
    EXPECT_EQ(Profiles(), std::vector<std::string>{"Studio2"});
}

TEST_F(ProfileManagerTest, DeletingRemovesExactlyThreeKeysAndKeepsTheLastProfile) {
    // A profile's name is a key under each of these three roots, and a delete has to clear it from
    // all of them.
    const std::string trees[] = {kProfiles, "SOFTWARE\\Korrin\\Clipdeck\\Profiles\\",
                                 "SOFTWARE\\Korrin\\Tavona v3\\Profiles\\"};
    for (const auto& tree : trees) {
        // Studio22 begins with Studio2, so a delete that matched by prefix would take it too. The
        // Directory subkey gives each profile something nested, so its key is not empty when it is
        // deleted.
        for (const std::string name : {"Studio1", "Studio2", "Studio22"}) {
            Write(tree + name + "\\Directory", "X", "1");
            Write(tree + name, "ProfileDescription", name);
        }
    }
    auto form = Open();
    form->optAllowMultipleProfiles->click();
    Select(*form, 1);
    Boxes->Answers = {vbNo};
    form->cmdDeleteProfile->click();
    EXPECT_EQ(
        Boxes->Prompts.back(),
        "Are you sure you want to delete the 'Studio2' Profile?\n\nNote: This will be deleted immediately");
    EXPECT_EQ(Profiles().size(), 3u);

    Select(*form, 1);
    Boxes->Answers = {vbYes};
    form->cmdDeleteProfile->click();
    for (const auto& tree : trees) {
        // SubKeyNames gets the path without the trailing backslash that the roots carry for
        // appending names.
        EXPECT_EQ(RegistryUtility.SubKeyNames(HKEY_LOCAL_MACHINE, tree.substr(0, tree.size() - 1)),
                  (std::vector<std::string>{"Studio1", "Studio22"}))
            << tree;
    }
    EXPECT_EQ(Rows(*form), (std::vector<std::string>{"Studio1/Studio1", "Studio22/Studio22"}));

    // Studio1 goes first, which leaves Studio22 as the last profile. The second delete is refused
    // without a question: the prompts are cleared before it, and the refusal is the only one
    // recorded afterwards.
    Select(*form, 0);
    Boxes->Answers = {vbYes};
    form->cmdDeleteProfile->click();
    Select(*form, 0);
    Boxes->Prompts.clear();
    Boxes->Answers = {vbYes};
    form->cmdDeleteProfile->click();
    EXPECT_EQ(Boxes->Prompts, std::vector<std::string>{"You cannot delete the last Profile"});
    EXPECT_EQ(Profiles(), std::vector<std::string>{"Studio22"});
}

// The bar is an ordinary character in a key name. Were the name cut there, deleting the second
// profile would reach Studio1, so Studio1 is given a value under another root that has to survive.
TEST_F(ProfileManagerTest, AProfileNamedWithABarIsOneProfileAndNeverItsParent) {
    AddProfile("Studio1");
    AddProfile("Studio1|Profiles");
    Write("SOFTWARE\\Korrin\\Clipdeck\\Profiles\\Studio1", "X", "kept");
    auto form = Open();
    EXPECT_EQ(Rows(*form), (std::vector<std::string>{"Studio1 Profile/Studio1",
                                                     "Studio1|Profiles Profile/Studio1|Profiles"}));
    form->optAllowMultipleProfiles->click();
    Select(*form, 1);
    Boxes->Answers = {vbYes};
    form->cmdDeleteProfile->click();
    EXPECT_EQ(Profiles(), std::vector<std::string>{"Studio1"});
    EXPECT_EQ(Read("SOFTWARE\\Korrin\\Clipdeck\\Profiles\\Studio1", "X"), "kept");
}

TEST_F(ProfileManagerTest, AnEmptyDescriptionEditIsRefused) {
    AddProfile("Studio1", "Old");
    AddProfile("Studio2", "Other");
    auto form = Open();
    form->optAllowMultipleProfiles->click();
    for (const QString text : {"", "New words "}) {
        Select(*form, 0);
        form->cmdRename->click();
        auto* editor = Editor(*form);
        ASSERT_TRUE(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the edit ends queued
        EXPECT_FALSE(Editor(*form));
    }
    // The trailing space is stored and shown as typed, so ending an edit does not trim it. The
    // other profile's description shows that the write went to the edited row alone.
    EXPECT_EQ(Read(kProfiles + "Studio1", "ProfileDescription"), "New words ");
    EXPECT_EQ(form->lvwProfiles->topLevelItem(0)->text(0), "New words ");
    EXPECT_EQ(Read(kProfiles + "Studio2", "ProfileDescription"), "Other");
}

// The edit is the user's until they end it: a manager that goes with an edit open (its window closing after
// the form itself) stores nothing of it.
TEST_F(ProfileManagerTest, AnEditOpenWhenTheManagerGoesStoresNothing) {
    AddProfile("Studio1", "Old");
    auto form = Open();
    // Active, so that the editor has the focus and the window's closing takes it away.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kPatienceMs));
    form->optAllowMultipleProfiles->click();
    Select(*form, 0);
    form->cmdRename->click();
    auto* editor = Editor(*form);
    ASSERT_TRUE(editor);
    editor->setText("Typed, never confirmed");
    // A Qt item delegate by default commits its editor when the editor loses the focus, and
    // destroying the form takes the focus away. This is the moment when the unconfirmed text could
    // reach the registry.
    form.reset();
    EXPECT_EQ(Read(kProfiles + "Studio1", "ProfileDescription"), "Old");
}

// Enter presses the focused button: Cancel reached by Tab closes without the question and writes nothing, a
// picture button does its own work (the add button asks for a name), and from an option Enter is OK's.
TEST_F(ProfileManagerTest, EnterPressesTheFocusedButton) {
    const std::string key = "SOFTWARE\\Korrin\\Profiles";
    auto switchValue = [&key] {
        // The -1 is what comes back when no value is stored, so an untouched switch can be told
        // from a stored 0.
        return RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "EnableMultipleProfiles", -1);
    };
    {
        auto form = Open();
        form->optAllowMultipleProfiles->click();
        ASSERT_TRUE(TabTo(form.get(), form->cmdCancel));
        PressKeys(form.get(), {Qt::Key_Return});
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        // The message after << is evaluated only when the check fails, that is, when there is a
        // prompt, so front() is not called on an empty list.
        EXPECT_TRUE(Boxes->Prompts.empty()) << Boxes->Prompts.front();
        EXPECT_EQ(switchValue(), -1);
    }
    {
        auto form = Open();
        form->optAllowMultipleProfiles->click();
        ASSERT_TRUE(TabTo(form.get(), form->cmdAddProfile));
        bool asked = false;
        WhenShown("frmGoodInputBox", [&asked](QWidget* window) {
            asked = true;
            static_cast<frmGoodInputBox*>(window)->cmdCancel->click();
        });
        PressKeys(form.get(), {Qt::Key_Return});
        EXPECT_TRUE(asked) << "the add button asks for the new profile's name";
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(Boxes->Prompts.empty()) << Boxes->Prompts.front();
    }
    {
        // Neither block above stored the switch, so the 0 read at the end was written by this
        // Enter. It raised OK's question and closed the form, although the focus was on the
        // option.
        auto form = Open();
        ASSERT_TRUE(TabTo(form.get(), form->optSingleProfiles));
        Boxes->Answers = {vbYes};
        PressKeys(form.get(), {Qt::Key_Return});
        ASSERT_EQ(Boxes->Prompts.size(), 1u);
        EXPECT_EQ(switchValue(), 0);
        EXPECT_FALSE(form->isVisible());
    }
}

// The blocks depend on their order. Cancel leaves the switch unstored, the second block stores 1,
// and the third relies on that 1 to open in multiple mode before it stores 0.
TEST_F(ProfileManagerTest, OnlyOkWritesTheSwitch) {
    const std::string key = "SOFTWARE\\Korrin\\Profiles";
    auto switchValue = [&key] {
        return RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "EnableMultipleProfiles", -1);
    };
    {
        auto form = Open();
        form->optAllowMultipleProfiles->click();
        form->cmdCancel->click();
        EXPECT_EQ(switchValue(), -1);
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
    {
        auto form = Open();
        form->optAllowMultipleProfiles->click();
        // No leaves the form open with its choice intact, so the same form can be confirmed with
        // Yes a few lines on.
        Boxes->Answers = {vbNo};
        form->cmdOK->click();
        EXPECT_TRUE(form->isVisible()) << "No keeps the dialog open";
        EXPECT_EQ(switchValue(), -1);
        Boxes->Answers = {vbYes};
        form->cmdOK->click();
        EXPECT_EQ(switchValue(), 1);
        EXPECT_FALSE(form->isVisible());
    }
    {
        auto form = Open();
        EXPECT_TRUE(form->optAllowMultipleProfiles->isChecked());
        form->optSingleProfiles->click();
        Boxes->Answers = {vbYes};
        form->cmdOK->click();
        EXPECT_EQ(switchValue(), 0);
    }
}

} // namespace
