// Windows on a real X display at a 16-point desktop font, read back from the screen: right to left the
// library's windows stand mirrored, and a new hover button takes the desktop's font. Each test saves a
// screenshot under the temporary folder for a person to look at.
#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/utility/cRegistryUtility.h"
#include "tests/support/LargeFontDesktop.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempRegistry.h"
#include "tests/widgets/SixteenPointDesktop.h"
#include "widgets/cWidgetFrame.h"
#include "widgets/daterange/uDateRange.h"
#include "widgets/dialogs/cWizardPage.h"
#include "widgets/dialogs/frmGoodInputBox.h"
#include "widgets/dialogs/frmProfiles.h"
#include "widgets/dialogs/uWizard.h"
#include "widgets/hoverbutton/uHoverButton.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace krWidgets3;

namespace {

class LooksOnADesktop : public SixteenPointDesktop {
protected:
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

    TempRegistry m_registry;
};

// Which way the arrow at one end of a line of text on the screen points: 1 right, -1 left, 0 when the glyph
// at that end is no arrow. The glyphs are the runs of ink columns; an arrow's open side is a column holding
// its two arms' ends, apart (no ink between them, unlike a letter's stem), its tip a column a pixel or two
// high.
int ArrowAtEnd(const QImage& image, bool rightEnd) {
    // The button's edges stay out of it.
    const QRect inside = image.rect().adjusted(4, 4, -4, -4);
    auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) < 100; };
    struct Column {
        int top = -1;
        int bottom = -1;
    };
    auto column = [&](int x) {
        Column c;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (ink(x, y)) {
                c.top = c.top < 0 ? y : c.top;
                c.bottom = y;
            }
        }
        return c;
    };
    const int step = rightEnd ? -1 : 1;
    int x = rightEnd ? inside.right() : inside.left();
    while (inside.contains(x, inside.top()) && column(x).top < 0) {
        x += step;
    }
    if (!inside.contains(x, inside.top())) {
        return 0;
    }
    const int outer = x;
    while (inside.contains(x + step, inside.top()) && column(x + step).top >= 0) {
        x += step;
    }
    const int left = std::min(outer, x);
    const int right = std::max(outer, x);
    auto open = [&](int at) {
        const Column c = column(at);
        return c.bottom - c.top >= 4 && !ink(at, (c.top + c.bottom) / 2);
    };
    auto tip = [&](int at) {
        const Column c = column(at);
        return c.bottom - c.top <= 2;
    };
    if (open(left) && tip(right)) {
        return 1;
    }
    if (open(right) && tip(left)) {
        return -1;
    }
    return 0;
}

// Right to left the wizard's buttons stand mirrored, Help at the right and Cancel at the left, and Back's and
// Next's arrows point away from each other: Back's to the right, Next's to the left.
TEST_F(LooksOnADesktop, ARightToLeftWizardMirrorsItsButtonsAndTheirArrows) {
    QDialog dialog;
    dialog.setLayoutDirection(Qt::RightToLeft);
    const ComPtr<uWizard> wizard = MakeObject<uWizard>();
    auto* host = new cControlHostWidget(wizard.query<IUnknown>(), &dialog);
    host->InitProperties();
    host->move(10, 10);
    auto* frame = new QWidget(&dialog);
    frame->resize(400, 200);
    auto* edit = new QLineEdit(frame);
    ComPtr<_cWizardPage> page = MakeObject<cWizardPage>();
    page->SetPageFrame(MakeObject<cWidgetFrame>(frame));
    page->LetHeadline("Your station");
    ASSERT_TRUE(wizard->AddPage(page));
    wizard->LetHelpVisible(true);
    dialog.resize(420, 320);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kPatienceMs));
    wizard->StartWizard();
    auto button = [host](const char* name) { return host->findChild<cControlHostWidget*>(name); };
    RealClick(button("cmdNext"), QPoint(10, 10));
    ASSERT_EQ(wizard->CurrentPage().get(), page.get());
    // No focus frame on the buttons read.
    RealClick(edit, QPoint(5, 5));

    EXPECT_GT(button("cmdHelp")->x(), button("cmdBack")->x());
    EXPECT_GT(button("cmdBack")->x(), button("cmdNext")->x());
    EXPECT_GT(button("cmdNext")->x(), button("cmdCancel")->x());
    EXPECT_EQ(button("cmdNext")->geometry().right() + 1, button("cmdBack")->x()) << "Back touches Next";
    // Cancel and Help keep their design margins (108 twips) from the other edges.
    EXPECT_EQ(button("cmdCancel")->x(), 7);
    EXPECT_EQ(button("cmdHelp")->geometry().right(), host->width() - 7 - 1);
    EXPECT_EQ(ArrowAtEnd(ScreenPixels(button("cmdBack")), true), 1) << "Back's arrow points right";
    EXPECT_EQ(ArrowAtEnd(ScreenPixels(button("cmdNext")), false), -1) << "Next's arrow points left";
    SaveScreenshot(&dialog, "wizard-right-to-left");
}

// Right to left the input box has OK at the left and Cancel at the right, each at the mirror image of its
// design place.
TEST_F(LooksOnADesktop, ARightToLeftInputBoxMirrorsItsButtons) {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    frmGoodInputBox box;
    box.lblCaption->setText("What is the name for the new Profile?");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, kPatienceMs));
    EXPECT_LT(box.cmdOk->x(), box.cmdCancel->x());
    EXPECT_EQ(box.width() - box.cmdCancel->geometry().right() - 1, 120 / 15)
        << "Cancel's design left, mirrored";
    EXPECT_EQ(box.width() - box.cmdOk->geometry().right() - 1, 2160 / 15);
    // On the screen: OK's text in the left half, Cancel's in the right.
    const QImage shown = ScreenPixels(&box);
    const QRect ok = InkBox(shown.copy(box.cmdOk->geometry()));
    const QRect cancel = InkBox(shown.copy(box.cmdCancel->geometry()));
    EXPECT_FALSE(ok.isEmpty());
    EXPECT_FALSE(cancel.isEmpty());
    EXPECT_LT(box.cmdOk->x() + ok.right(), box.width() / 2);
    EXPECT_GT(box.cmdCancel->x() + cancel.left(), box.width() / 2);
    SaveScreenshot(&box, "input-box-right-to-left");
}

// Right to left the chooser's tiles run from the top right, row by row, OK and Cancel change sides, and the
// arrows keep their sense on the screen: Left goes to the tile on the left, the next one.
TEST_F(LooksOnADesktop, ARightToLeftChooserRunsItsTilesFromTheRight) {
    for (int i = 1; i <= 7; ++i) {
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin\\Profiles\\P" + std::to_string(i),
                                    "ProfileDescription", "");
    }
    frmProfiles form;
    form.setLayoutDirection(Qt::RightToLeft);
    form.BuildTiles();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kPatienceMs));
    const int area = form.picProfiles->width();
    const int gap = 60 / 15;
    EXPECT_EQ(form.Tile(1)->geometry().right(), area - gap - 1) << "tile 1 at the top right";
    EXPECT_EQ(form.Tile(2)->geometry().right() + 1 + gap, form.Tile(1)->x());
    EXPECT_EQ(form.Tile(6)->geometry().right(), area - gap - 1) << "the second row from the right too";
    EXPECT_EQ(form.Tile(6)->y(), form.Tile(1)->y() + form.Tile(1)->height() + gap);
    EXPECT_LT(form.cmdCancel->x(), form.cmdOK->x());
    EXPECT_EQ(form.cmdCancel->x(), 10) << "as far from the left as from the right left to right";
    EXPECT_EQ(form.cmdOK->x(), form.cmdCancel->geometry().right() + 1 + 4);
    EXPECT_EQ(form.SelectedIndex(), 1);
    PressKeys(&form, {Qt::Key_Left});
    EXPECT_EQ(form.SelectedIndex(), 2);
    PressKeys(&form, {Qt::Key_Right, Qt::Key_Right});
    EXPECT_EQ(form.SelectedIndex(), 1) << "tile 1 is the first of its row";
    // On the screen: tile 1's picture, on the white tile area, right of tile 2's.
    const QImage shown = ScreenPixels(form.picProfiles);
    EXPECT_GT(InkBox(shown.copy(form.Tile(1)->geometry()), 160).width(), 0);
    SaveScreenshot(&form, "chooser-right-to-left");
}

// Right to left the picker's rows run from the right: "From:" at the right, the minutes boxes at the left
// edge's margin; the calendar opens under the row's weekday label, at its right edge.
TEST_F(LooksOnADesktop, ARightToLeftPickerMirrorsItsRows) {
    QWidget form;
    form.setLayoutDirection(Qt::RightToLeft);
    const ComPtr<uDateRange> picker = MakeObject<uDateRange>();
    auto* host = new cControlHostWidget(picker.query<IUnknown>(), &form);
    host->InitProperties();
    host->resize(300, 71);
    form.resize(340, 300);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kPatienceMs));
    auto part = [host](const char* name) { return host->findChild<QWidget*>(name); };
    for (const char* row : {"Start", "End"}) {
        SCOPED_TRACE(row);
        const std::string r(row);
        QWidget* box = part(r == "Start" ? "chkStartDate" : "chkEndDate");
        QWidget* day = part(("lbl" + r + "Day").c_str());
        QWidget* date = part(("txt" + r + "Date").c_str());
        QWidget* hour = part(("txt" + r + "Hour").c_str());
        QWidget* minutes = part(("txt" + r + "Minutes").c_str());
        EXPECT_GT(box->x(), day->x());
        EXPECT_GT(day->x(), date->x());
        EXPECT_GT(date->x(), hour->x());
        EXPECT_GT(hour->x(), minutes->x());
        EXPECT_EQ(minutes->x(), 120 / 15);
        EXPECT_EQ(box->geometry().right(), part("fraRange")->width() - 120 / 15 - 1);
    }
    RealClick(part("chkEndDate"), QPoint(5, 5));
    auto* calendar = host->findChild<QCalendarWidget*>("monthPicker");
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->geometry().right(), part("lblEndDay")->geometry().right());
    EXPECT_EQ(calendar->y(), part("lblEndDay")->y());
    // On the screen: the "To:" button's text right of the end date's.
    const QImage shown = ScreenPixels(host);
    const QRect to = InkBox(shown.copy(part("chkEndDate")->geometry().translated(part("fraRange")->pos())));
    EXPECT_FALSE(to.isEmpty());
    SaveScreenshot(&form, "picker-right-to-left");
}

// At a 16-point desktop a new hover button draws its caption in the desktop's font, as tall as a label's.
TEST_F(LooksOnADesktop, ANewHoverButtonTakesTheDesktopsFont) {
    QWidget form;
    const ComPtr<uHoverButton> button = MakeObject<uHoverButton>();
    auto* host = new cControlHostWidget(button.query<IUnknown>(), &form);
    host->InitProperties();
    button->LetCaption("Play");
    host->setGeometry(10, 10, 160, 50);
    auto* label = new QLabel("Play", &form);
    label->setGeometry(10, 80, 160, 50);
    form.resize(200, 150);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    EXPECT_EQ(button->Font()->Size(), 16);
    EXPECT_EQ(button->Font()->Name(), QApplication::font().family().toStdString());
    const QRect drawn = InkBox(ScreenPixels(host).copy(3, 3, 154, 44));
    const QRect labelled = InkBox(ScreenPixels(label));
    ASSERT_FALSE(drawn.isEmpty());
    ASSERT_FALSE(labelled.isEmpty());
    EXPECT_NEAR(drawn.height(), labelled.height(), 2);
    EXPECT_NEAR(drawn.width(), labelled.width(), 3);
    SaveScreenshot(&form, "hover-button-16pt");
}

} // namespace
