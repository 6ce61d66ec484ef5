#include "tests/widgets/dialogs/DialogsTest.h"

#include "tests/support/Patience.h"
#include "widgets/dialogs/frmGoodInputBox.h"
#include "widgets/dialogs/modGoodInputBox.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using InputBoxTest = DialogsTest;

frmGoodInputBox* box(QWidget* window) {
    return static_cast<frmGoodInputBox*>(window);
}

struct Asked {
    int32_t result;
    std::string answer;
};

Asked Ask(std::function<void(frmGoodInputBox*)> script, const std::string& defaultText = "",
          int32_t maxLength = 0, const std::string& passwordChar = "", bool modal = true) {
    WhenShown("frmGoodInputBox", [script](QWidget* window) { script(box(window)); });
    std::string answer = "untouched";
    const int32_t result =
        GoodInputBox("  Name?  ", " Title ", defaultText, maxLength, answer, nullptr, passwordChar, modal);
    return {result, answer};
}

TEST_F(InputBoxTest, OkWithAnEmptyTextIsAnAnswerNotACancel) {
    const auto asked = Ask([](frmGoodInputBox* b) {
        EXPECT_EQ(b->windowTitle(), "Title");
        EXPECT_EQ(b->lblCaption->text(), "Name?");
        EXPECT_TRUE(b->windowFlags() & Qt::WindowStaysOnTopHint);
        b->cmdOk->click();
    });
    EXPECT_EQ(asked.result, 0);
    EXPECT_EQ(asked.answer, "");
}

TEST_F(InputBoxTest, EscCancelAndTheCloseBoxAllCancel) {
    const std::vector<std::function<void(frmGoodInputBox*)>> ways = {
        [](frmGoodInputBox* b) { QTest::keyClick(b->Text1, Qt::Key_Escape); },
        [](frmGoodInputBox* b) { b->cmdCancel->click(); },
        [](frmGoodInputBox* b) { b->close(); },
    };
    for (bool modal : {true, false}) {
        for (const auto& way : ways) {
            const auto asked = Ask(
                [way](frmGoodInputBox* b) {
                    QTest::keyClicks(b->Text1, "typed");
                    way(b);
                },
                "default", 0, "", modal);
            EXPECT_EQ(asked.result, -1);
            EXPECT_EQ(asked.answer, "");
        }
    }
}

TEST_F(InputBoxTest, TheTextIsSelectedWholeSoTypingReplacesTheDefault) {
    const auto asked = Ask(
        [](frmGoodInputBox* b) {
            QTest::keyClicks(b->Text1, "new");
            QTest::keyClick(b->Text1, Qt::Key_Return);
        },
        "old default");
    EXPECT_EQ(asked.result, 0);
    EXPECT_EQ(asked.answer, "new");
}

// Enter presses the button that has the focus, and the default button (OK) from the text box: Cancel taking
// the focus by Tab and then Enter cancels.
TEST_F(InputBoxTest, EnterPressesTheFocusedButtonAndOkFromTheText) {
    const struct {
        const char* focused;
        int32_t result;
        std::string answer;
    } cases[] = {{"Text1", 0, "typed"}, {"cmdCancel", -1, ""}, {"cmdOk", 0, "typed"}};
    for (const auto& c : cases) {
        const auto asked = Ask([&c](frmGoodInputBox* b) {
            QTest::keyClicks(b->Text1, "typed");
            ASSERT_TRUE(TabTo(b, b->findChild<QWidget*>(c.focused))) << c.focused;
            PressKeys(b, {Qt::Key_Return});
            EXPECT_FALSE(b->isVisible()) << c.focused;
        });
        EXPECT_EQ(asked.result, c.result) << c.focused;
        EXPECT_EQ(asked.answer, c.answer) << c.focused;
    }
}

TEST_F(InputBoxTest, MaxLengthLimitsTypingOnly) {
    const struct {
        int32_t maxLength;
        std::string defaultText;
        std::string typed;
        std::string answer;
    } cases[] = {
        {0, "", std::string(40, 'a'), std::string(40, 'a')},
        {20, "", std::string(21, 'b'), std::string(20, 'b')},
        {5, "abcdefgh", "xy", "abcdefgh"},
    };
    for (const auto& c : cases) {
        const std::string typed = c.typed;
        const auto asked = Ask(
            [typed](frmGoodInputBox* b) {
                QTest::keyClick(b->Text1, Qt::Key_End);
                QTest::keyClicks(b->Text1, QString::fromStdString(typed));
                b->cmdOk->click();
            },
            c.defaultText, c.maxLength);
        EXPECT_EQ(asked.answer, c.answer) << c.maxLength;
    }
}

struct Pasted {
    std::string answer;
    // The field's text (UTF-8) as OK found it.
    std::string shown;
};

// The box with the default and limit given: the text pasted after the key (Home or End; any other leaves the
// whole default selected), then OK.
Pasted Paste(const std::string& defaultText, int32_t maxLength, Qt::Key before, const std::string& text) {
    std::string shown;
    const auto asked = Ask(
        [&](frmGoodInputBox* b) {
            QApplication::clipboard()->setText(QString::fromStdString(text));
            if (before != Qt::Key_unknown) {
                QTest::keyClick(b->Text1, before);
            }
            QTest::keyClick(b->Text1, Qt::Key_V, Qt::ControlModifier);
            shown = b->Text1->text().toStdString();
            b->cmdOk->click();
        },
        defaultText, maxLength);
    return {asked.answer, shown};
}

// A paste longer than the room keeps its first characters, where the cursor stands, as an edit box cuts it; a
// default longer than the limit takes nothing more.
TEST_F(InputBoxTest, APasteLongerThanTheRoomKeepsItsFirstCharacters) {
    const struct {
        int32_t maxLength;
        std::string defaultText;
        Qt::Key before; // Home or End; any other key leaves the whole default selected
        std::string pasted;
        std::string answer;
    } cases[] = {
        {5, "", Qt::Key_End, "abcdefgh", "abcde"},
        {5, "xy", Qt::Key_End, "abcdefgh", "xyabc"},
        {5, "xy", Qt::Key_Home, "abcdefgh", "abcxy"},
        {6, "hello", Qt::Key_unknown, "worldwide", "worldw"},
        {6, "hello", Qt::Key_unknown, "hello world", "hello "},
        {5, "abcdefgh", Qt::Key_End, "12", "abcdefgh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Paste(c.defaultText, c.maxLength, c.before, c.pasted).answer, c.answer)
            << c.defaultText << " + " << c.pasted;
    }
}

// The room counts UTF-16 units, as the field's length does, and a cut falls between whole characters: an
// emoji (a surrogate pair) or a letter with its combining accent that does not fit is left out whole, never
// half of it, which the answer would carry as a "?" nobody typed.
TEST_F(InputBoxTest, APasteIsCutBetweenWholeCharactersOnly) {
    const std::string microphone = "\xF0\x9F\x8E\x99";
    const std::string acuteE = "e\xCC\x81";
    const struct {
        int32_t maxLength;
        std::string defaultText;
        std::string pasted;
        std::string shown;
    } cases[] = {
        {20, "Studio two late sho", microphone + "!", "Studio two late sho"},
        {20, "Studio two late s", microphone + microphone, "Studio two late s" + microphone},
        {5, "abc", "d" + acuteE + "f", "abcd"},
        {5, "abc", acuteE + "f", "abc" + acuteE},
    };
    for (const auto& c : cases) {
        const Pasted pasted = Paste(c.defaultText, c.maxLength, Qt::Key_End, c.pasted);
        EXPECT_EQ(pasted.shown, c.shown) << c.defaultText << " + " << c.pasted;
        if (pasted.shown == c.defaultText) {
            EXPECT_EQ(pasted.answer, c.defaultText) << "nothing was added";
        }
    }
}

// A wait cursor the host set goes once the box is up: the box sets the screen's pointer to the default.
TEST_F(InputBoxTest, TheBoxUpShowsTheDefaultPointer) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool overridden = true;
    Ask([&overridden](frmGoodInputBox* b) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(b, kPatienceMs));
        overridden = QApplication::overrideCursor() != nullptr;
        b->cmdOk->click();
    });
    EXPECT_FALSE(overridden);
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

TEST_F(InputBoxTest, ThePasswordCharacterIsTheFirstOfTheText) {
    QString shown;
    const auto asked = Ask(
        [&shown](frmGoodInputBox* b) {
            shown = b->Text1->displayText();
            b->cmdOk->click();
        },
        "secret", 0, "*#");
    EXPECT_EQ(shown, "******");
    EXPECT_EQ(asked.answer, "secret");
}

} // namespace
