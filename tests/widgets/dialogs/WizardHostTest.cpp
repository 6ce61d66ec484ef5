/*
 * Runs the wizard control from the host's side: pages are made by ProgId, given a frame and added,
 * then StartWizard shows the welcome page and each further step goes to the next page or ends the
 * run. The wizard places, shows and hides the frames, which belong to the host and stand beside
 * the control, not inside it. The tests do this with a frame that only stores numbers, with real
 * widgets in a window that is not shown, and in an open dialog worked by mouse and keys. Frame and
 * control places are in twips, 15 to a pixel.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/com/ComObject.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "widgets/cWidgetFrame.h"

#include "platform/controlhost/cControlHostWidget.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using namespace krWidgets3;

namespace {

// A host's page frame: geometry only.
class cHostFrame final : public ComObject<_WizardFrame> {
public:
    double Left() override { return m_left; }
    void LetLeft(double value) override { m_left = value; }
    double Top() override { return m_top; }
    void LetTop(double value) override { m_top = value; }
    // The size is fixed, and the wizard takes its own width from it: 4500 / 15 gives the 300
    // pixels checked at the end of the paging test.
    double Width() override { return 4500; }
    double Height() override { return 3000; }
    bool Visible() override { return m_visible; }
    void LetVisible(bool value) override { m_visible = value; }
    void ZOrder() override {}
    ComPtr<IUnknown> Parent() override { return nullptr; }

private:
    double m_left = 0;
    double m_top = 0;
    // Starts as visible, so the false read after paging can only come from the wizard hiding the
    // frame.
    bool m_visible = true;
};

TEST_F(WidgetsTest, WizardBuiltByProgIdPagesThroughTheHostsPages) {
    Hosted<_uWizard> wizard(CreateObject<_uWizard>(WizardProgId), 477, 335);
    ASSERT_TRUE(wizard.Object());
    EXPECT_EQ(wizard->WelcomeSubHeadline(), "An Introduction to Korrin Wizarding");
    EXPECT_EQ(wizard->CurrentPage().get(), wizard->GetFirstPage().get());

    std::vector<ComPtr<_cWizardPage>> pages;
    for (int32_t i = 1; i <= 2; ++i) {
        auto page = CreateObject<_cWizardPage>(WizardPageProgId);
        ASSERT_TRUE(page);
        page->LetPageReference(i);
        page->SetPageFrame(MakeObject<cHostFrame>());
        ASSERT_TRUE(wizard->AddPage(page));
        pages.push_back(page);
    }
    std::vector<int32_t> shown;
    int finished = 0;
    auto changed = wizard->Events().PageChanged.Connect(
        [&](ComPtr<_cWizardPage>& page, enWizDirection&) { shown.push_back(page->PageReference()); });
    // An early end adds 10 and a normal one adds 1, so the expected 1 means that the event came
    // once and was not early.
    auto done = wizard->Events().Finished.Connect([&](bool& early) { finished += early ? 10 : 1; });

    wizard->StartWizard();
    // Four steps are needed for two pages: to page 1, to page 2, to the finish page, and off it,
    // which raises Finished. The last step changes no page, so four references are recorded,
    // counting the one from StartWizard: 0 for the welcome page and 65535 for the finish page.
    for (int i = 0; i < 4; ++i) {
        wizard->MoveNextPage();
    }
    EXPECT_EQ(shown, std::vector<int32_t>({0, 1, 2, 65535}));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(pages[1]->PageFrame()->Visible());
    EXPECT_EQ(wizard.Control().ScaleWidth(), 300) << "4500 twips";
}

TEST_F(WidgetsTest, WizardMovesTheHostsFrameWidgetsBesideIt) {
    ensureQtApp(true);
    Hosted<_uWizard> wizard(CreateObject<_uWizard>(WizardProgId), 477, 335);
    // 150 and 300 twips are 10 and 20 pixels. The parked place follows from them: (150 - 10000) /
    // 15 is -656.67, rounded to -657, and the top is 20 plus a headline band of 855 / 15 = 57,
    // which makes 77.
    wizard->LetLeft(150);
    wizard->LetTop(300);
    QWidget window;
    auto* first = new QWidget(&window);
    first->resize(200, 100);
    auto* second = new QWidget(&window);
    second->resize(300, 150);
    std::vector<ComPtr<_cWizardPage>> pages;
    for (QWidget* widget : {first, second}) {
        auto page = CreateObject<_cWizardPage>(WizardPageProgId);
        page->SetPageFrame(MakeObject<cWidgetFrame>(widget));
        ASSERT_TRUE(wizard->AddPage(page));
        pages.push_back(page);
    }
    // Parked 10000 twips left of the wizard, below its headline band, hidden.
    EXPECT_EQ(first->pos(), QPoint(-657, 77));
    // The window is not shown, so isVisible would be false in any case; isHidden tells whether the
    // widget itself was hidden.
    EXPECT_TRUE(first->isHidden());

    wizard->StartWizard();
    // The size has room for the largest frame: 300 is the wider of 200 and 300, and 245 is the
    // band of 57, the taller frame's 150 and 38 (570 twips) below it.
    EXPECT_EQ(wizard.Control().ScaleWidth(), 300);
    EXPECT_EQ(wizard.Control().ScaleHeight(), 245);
    wizard->MoveNextPage();
    EXPECT_EQ(first->pos(), QPoint(10, 77)) << "shown in place beside the wizard";
    EXPECT_FALSE(first->isHidden());
    // The page being left is parked again as well as hidden, so its left edge goes back to -657.
    wizard->MoveNextPage();
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(first->x(), -657);
    EXPECT_FALSE(second->isHidden());
}

TEST_F(WidgetsTest, WizardInAQtDialogIsPagedThroughByClicksAndKeys) {
    ensureQtApp(true);
    QDialog dialog;
    // The dialog is the parent and so deletes the host widget with itself; the test does not
    // delete it.
    auto* host = new cControlHostWidget(CreateObject<_uWizard>(WizardProgId).query<IUnknown>(), &dialog);
    host->InitProperties();
    host->move(10, 20);
    const auto wizard = host->Object().query<_uWizard>();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->Left(), 150) << "the extender's place, twips";
    auto* frame = new QWidget(&dialog);
    frame->resize(200, 100);
    auto* edit = new QLineEdit(frame);
    // No reference is set on this page, so it reports 0 like the welcome page. That is why 0
    // appears twice in the expected list.
    auto page = CreateObject<_cWizardPage>(WizardPageProgId);
    page->SetPageFrame(MakeObject<cWidgetFrame>(frame));
    ASSERT_TRUE(wizard->AddPage(page));
    std::vector<int32_t> shown;
    auto changed = wizard->Events().PageChanged.Connect(
        [&](ComPtr<_cWizardPage>& current, enWizDirection&) { shown.push_back(current->PageReference()); });
    // The dialog's result records how the run ended: 1 for a normal finish, 2 for an early one.
    // Neither is 0, which QDialog gives when it is rejected.
    auto done = wizard->Events().Finished.Connect([&](bool& early) { dialog.done(early ? 2 : 1); });
    dialog.resize(400, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kPatienceMs));

    wizard->StartWizard();
    QApplication::processEvents();
    // The single frame is 200 by 100 pixels, so the height is 57 + 100 + 38 = 195.
    EXPECT_EQ(host->size(), QSize(200, (855 + 1500 + 570) / 15));
    auto* next = dialog.findChild<QWidget*>("cmdNext");
    ASSERT_TRUE(next);
    QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), QPoint(10, 20 + 57));
    // The focus is in a field on the host's page, outside the control. Return typed there still
    // has to move the wizard on, which hides the page's frame.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(frame->isVisible());
    QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(shown, std::vector<int32_t>({0, 0, 65535})) << "welcome, the page, finish";
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());

    // Again, ended with Esc.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kPatienceMs));
    wizard->StartWizard();
    // Esc has to reach the wizard and end the run early, giving 2. Handled by the dialog alone it
    // would reject, and the result would be 0.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), 2);
}

} // namespace
