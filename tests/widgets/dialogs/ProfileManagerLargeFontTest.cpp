// The profile manager at a large desktop font (16 pt), shown on a real X display and read back from the
// screen: its option rows and buttons show their whole texts. A program of its own, since its application
// runs on Xvfb, not offscreen.
#include "tests/support/LargeFontDesktop.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempRegistry.h"
#include "widgets/dialogs/frmProfileManagement.h"

#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

TEST(ProfileManagerAtALargeFont, ShowsEveryTextWhole) {
    if (!LargeFontDesktop(16)) {
        GTEST_SKIP() << "no Xvfb display for a large-font desktop";
    }
    TempRegistry registry;
    frmProfileManagement manager;
    manager.UpdateDisplay();
    manager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    std::string cut;
    for (const auto& text : CutTexts(&manager)) {
        cut += text + "\n";
    }
    EXPECT_EQ(cut, "");
    // The option on the frame's edge stands clear of the list below it.
    const QWidget* option = manager.findChild<QRadioButton*>("optAllowMultipleProfiles");
    const QWidget* list = manager.lvwProfiles;
    EXPECT_LE(option->mapTo(&manager, QPoint(0, option->height())).y(),
              list->mapTo(&manager, QPoint(0, 0)).y());
    // Each option's text as the screen shows it ends inside its row.
    for (const char* name : {"optSingleProfiles", "optAllowMultipleProfiles"}) {
        auto* row = manager.findChild<QRadioButton*>(name);
        const QRect ink = InkBox(ScreenPixels(row), 100);
        EXPECT_FALSE(ink.isEmpty()) << name;
        EXPECT_LT(ink.right(), row->width() - 1) << name;
        EXPECT_LT(ink.bottom(), row->height() - 1) << name;
    }
    SaveScreenshot(&manager, "profile-manager");
}

} // namespace
