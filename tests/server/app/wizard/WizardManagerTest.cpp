/*
 * Drives a wizard through its welcome page, three host pages and finish page, and checks which
 * page is current and which callbacks ran. The fixture registers three frames, fills in a header
 * for each, and has the callbacks append to one event list, so that a test sees the order of
 * leaving, showing and closing. In each test StartWizard comes before the first move.
 */
#include "platform/utility/cRegistryUtility.h"
#include "server/app/wizard/cWizardManager.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempRegistry.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// For the kinds 'l' and 's', direction is 0 going forward and 1 going back; the kind 'c' reuses
// page as a flag, 1 for finished and 0 for cancelled.
struct Event {
    char kind;
    int32_t page;
    int32_t direction;
};

class WizardManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first QWidget is constructed.
        ensureQtApp(true);
        owner = std::make_unique<QWidget>();
        wizard = new cWizardManager(owner.get());
        for (int i = 1; i <= 3; ++i) {
            frames.push_back(new QWidget(owner.get()));
            wizard->RegisterPage(frames.back(), i);
        }
        for (int i = 1; i <= 3; ++i) {
            wizard->NewPage()->Header(cWizardManager::MakePageHeader(i, "Head " + std::to_string(i), "Sub"));
        }
        wizard->onPageShown = [this](int32_t page, int32_t direction) {
            events.push_back({'s', page, direction});
        };
        wizard->onLeavingPage = [this](int32_t page, int32_t direction, bool& cancel) {
            events.push_back({'l', page, direction});
            // Writes cancel on each call, so a veto lasts only while vetoPage names the page being
            // left; the initial -1 matches none of the pages used here.
            cancel = page == vetoPage;
        };
        wizard->onClosed = [this](bool finished) { events.push_back({'c', finished ? 1 : 0, 0}); };
    }

    int32_t current() const { return wizard->CurrentPage()->PageNumber(); }

    TempRegistry registry;
    std::unique_ptr<QWidget> owner;
    cWizardManager* wizard = nullptr;
    // Plain pointers: each frame is a child of owner, which deletes it.
    std::vector<QWidget*> frames;
    std::vector<Event> events;
    int32_t vetoPage = -1;
};

TEST_F(WizardManagerTest, WalksWelcomePagesAndFinishWithEvents) {
    wizard->StartWizard(1);
    EXPECT_EQ(current(), cWizardManager::kWelcomePage);
    EXPECT_FALSE(wizard->BackEnabled());
    EXPECT_EQ(wizard->NewPage(), nullptr);

    wizard->MoveNext();
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(wizard->Headline(), "Head 1");
    EXPECT_TRUE(wizard->BackEnabled());
    wizard->MoveNext();
    wizard->MoveBack();
    EXPECT_EQ(current(), 1);
    wizard->MoveNext();
    wizard->MoveNext();
    wizard->MoveNext();
    EXPECT_EQ(current(), cWizardManager::kFinishPage);
    EXPECT_FALSE(wizard->BackEnabled());
    EXPECT_FALSE(wizard->CancelEnabled());
    EXPECT_EQ(wizard->nextButton()->text().toStdString(), "&Finish");
    EXPECT_EQ(wizard->CurrentPage()->LinkedPage()->PageNumber(), 3);
    // Next on the finish page closes the wizard and adds only the 'c' event, with no leaving event
    // for page 99.
    wizard->MoveNext();

    const std::vector<std::vector<int32_t>> expected = {
        {'l', 0, 0}, {'s', 1, 0}, {'l', 1, 0}, {'s', 2, 0}, {'l', 2, 1},  {'s', 1, 1}, {'l', 1, 0},
        {'s', 2, 0}, {'l', 2, 0}, {'s', 3, 0}, {'l', 3, 0}, {'s', 99, 0}, {'c', 1, 0}};
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i][0]) << i;
        EXPECT_EQ(events[i].page, expected[i][1]) << i;
        EXPECT_EQ(events[i].direction, expected[i][2]) << i;
    }
}

TEST_F(WizardManagerTest, VetoKeepsPageAndCancelCloses) {
    wizard->StartWizard(1);
    wizard->MoveNext();
    vetoPage = 1;
    wizard->MoveNext();
    EXPECT_EQ(current(), 1);
    // vetoPage is still 1 here, yet cancelling closes: the veto holds back moves, not the cancel
    // button.
    wizard->cancelButton()->click();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, 'c');
    EXPECT_EQ(events.back().page, 0);
    EXPECT_EQ(current(), 1);
}

TEST_F(WizardManagerTest, DisabledButtonsDoNothing) {
    wizard->StartWizard(1);
    wizard->NextEnabled(false);
    wizard->CancelEnabled(false);
    // Called directly, not through the buttons, so the methods themselves must honour the disabled
    // state.
    wizard->MoveNext();
    wizard->CancelWizard();
    EXPECT_EQ(current(), cWizardManager::kWelcomePage);
    EXPECT_TRUE(events.empty());
}

TEST_F(WizardManagerTest, CurrentPageShowsWithoutEvents) {
    wizard->StartWizard(1);
    wizard->CurrentPage(wizard->FindPage(2));
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(wizard->Headline(), "Head 2");
    EXPECT_TRUE(events.empty());
}

TEST_F(WizardManagerTest, StoredSkipIntroStartsAtFirstPage) {
    const std::string key = "Software\\Test\\Wizard";
    wizard->RegistryKey(key);
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", 1);
    wizard->StartWizard(1);
    EXPECT_EQ(current(), 1);

    // A second StartWizard must read the value again, not reuse the 1 it found before.
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", 0);
    wizard->StartWizard(1);
    EXPECT_EQ(current(), cWizardManager::kWelcomePage);
}

TEST_F(WizardManagerTest, ResetDropsHostPages) {
    wizard->StartWizard(1);
    wizard->MoveNext();
    wizard->Reset();
    EXPECT_EQ(current(), cWizardManager::kWelcomePage);
    EXPECT_EQ(wizard->FindPage(1), nullptr);
    // With the host pages gone, the next page after the welcome page is the finish page.
    wizard->MoveNext();
    EXPECT_EQ(current(), cWizardManager::kFinishPage);
}

} // namespace
