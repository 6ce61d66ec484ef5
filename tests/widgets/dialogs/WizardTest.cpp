// The wizard and its page record from inside the library, where the navigation buttons' states and the
// headline band can be read; the host's page frames are plain geometry records.
#include "tests/support/ErrorOf.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempRegistry.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/utility/cRegistryUtility.h"
#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cStdPicture.h"
#include "widgets/cWidgetFrame.h"
#include "widgets/dialogs/cWizardPage.h"
#include "widgets/dialogs/WizardPictures.h"
#include "widgets/dialogs/uWizard.h"
#include "widgets/interfaces/_uHoverButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace krWidgets3;

namespace {

class cTestFrame final : public ComObject<_WizardFrame> {
public:
    cTestFrame(double width, double height) : m_width(width), m_height(height) {}
    double Left() override { return m_left; }
    void LetLeft(double value) override { m_left = value; }
    double Top() override { return m_top; }
    void LetTop(double value) override { m_top = value; }
    double Width() override { return m_width; }
    double Height() override { return m_height; }
    bool Visible() override { return m_visible; }
    void LetVisible(bool value) override { m_visible = value; }
    void ZOrder() override { ++Raised; }
    ComPtr<IUnknown> Parent() override { return nullptr; }
    int Raised = 0;

private:
    double m_left = 0;
    double m_top = 0;
    double m_width;
    double m_height;
    bool m_visible = true;
};

ComPtr<_cWizardPage> Page(int32_t reference, const std::string& userData, double width = 4000,
                          double height = 3000) {
    auto page = MakeObject<cWizardPage>();
    page->LetPageReference(reference);
    page->LetUserData(userData);
    page->LetHeadline("Head " + userData);
    page->SetPageFrame(MakeObject<cTestFrame>(width, height));
    return page;
}

int32_t IndexOf(const ComPtr<_cWizardPage>& page) {
    return dynamic_cast<cWizardPage*>(page.get())->PageIndex();
}

cTestFrame* Frame(const ComPtr<_cWizardPage>& page) {
    return static_cast<cTestFrame*>(page->PageFrame().get());
}

// A wizard at (600, 300) in its container with pages A, B, C, and every event written down.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Wizard->LetLeft(600);
        Wizard->LetTop(300);
        Wizard->InitProperties();
        for (auto* page : {&A, &B, &C}) {
            ASSERT_TRUE(Wizard->AddPage(*page));
        }
        m_connections.push_back(Wizard->Events().PageChanging.Connect(
            [this](ComPtr<_cWizardPage>&, ComPtr<_cWizardPage>& next, enWizDirection& direction, bool& cancel) {
                Log.push_back("Changing " + (next ? next->UserData() : std::string("none")) + " " +
                              std::to_string(direction));
                if (OnChanging) {
                    OnChanging(next, cancel);
                }
            }));
        m_connections.push_back(Wizard->Events().PageChanged.Connect(
            [this](ComPtr<_cWizardPage>& current, enWizDirection& direction) {
                Log.push_back("Changed " + current->UserData() + " " + std::to_string(direction));
            }));
        m_connections.push_back(Wizard->Events().Finished.Connect(
            [this](bool& early) { Log.push_back(early ? "Finished True" : "Finished False"); }));
        m_connections.push_back(
            Wizard->Events().HelpClicked.Connect([this] { Log.push_back("Help"); }));
    }

    std::vector<std::string> Take() { return std::exchange(Log, {}); }

    ComPtr<uWizard> Wizard = MakeObject<uWizard>();
    ComPtr<_cWizardPage> A = Page(1, "A", 5000, 3000);
    ComPtr<_cWizardPage> B = Page(2, "B", 4000, 3500);
    ComPtr<_cWizardPage> C = Page(3, "C");
    std::vector<std::string> Log;
    std::function<void(ComPtr<_cWizardPage>&, bool&)> OnChanging;
    TempRegistry m_registry;

private:
    std::vector<EventConnection> m_connections;
};

TEST(WizardPageTest, NewRecordHoldsItsDefaultsAndCopyIsAFreeRecordSharingFrameAndIcon) {
    auto page = MakeObject<cWizardPage>();
    EXPECT_EQ(page->PageIndex(), -1);
    EXPECT_FALSE(page->PageFrame());
    EXPECT_FALSE(page->PageIcon());
    EXPECT_EQ(page->PageReference(), 0);
    EXPECT_EQ(page->UserData(), "");
    EXPECT_EQ(std::vector<bool>({page->BackVisible(), page->BackEnabled(), page->BackDefault(), page->BackCancel(),
                                 page->NextVisible(), page->NextEnabled(), page->NextDefault(), page->NextCancel(),
                                 page->CancelVisible(), page->CancelEnabled(), page->CancelDefault(),
                                 page->CancelCancel()}),
              std::vector<bool>({true, true, false, false, true, true, true, false, true, true, false, true}));
    EXPECT_EQ(page->BackCaption(), "< &Back");
    EXPECT_EQ(page->NextCaption(), "&Next >");
    EXPECT_EQ(page->CancelCaption(), "&Cancel");
    EXPECT_EQ(page->Headline(), "");
    EXPECT_EQ(page->SubHeadline(), "");

    // Unset object fields stay unset in the copy.
    EXPECT_FALSE(page->Copy()->PageFrame());
    EXPECT_FALSE(page->Copy()->PageIcon());

    // A copy of a wizard's entry, every field changed from its default, is free and equal.
    auto wizard = MakeObject<uWizard>();
    ComPtr<_cWizardPage> entry = Page(7, "seven");
    entry->SetPageIcon(cStdPicture::New(vbPicTypeBitmap, RasterImage(4, 4)));
    entry->LetSubHeadline("sub");
    entry->LetBackVisible(false);
    entry->LetNextVisible(false);
    entry->LetCancelVisible(false);
    entry->LetBackEnabled(false);
    entry->LetNextCancel(true);
    entry->LetCancelDefault(true);
    entry->LetBackCaption("b");
    entry->LetNextCaption("n");
    entry->LetCancelCaption("c");
    ASSERT_TRUE(wizard->AddPage(entry));
    const ComPtr<_cWizardPage> copy = entry->Copy();
    EXPECT_EQ(IndexOf(entry), 1);
    EXPECT_EQ(IndexOf(copy), -1);
    EXPECT_EQ(copy->PageFrame().get(), entry->PageFrame().get());
    EXPECT_EQ(copy->PageIcon().get(), entry->PageIcon().get());
    EXPECT_EQ(copy->PageReference(), 7);
    EXPECT_EQ(copy->UserData(), "seven");
    EXPECT_EQ(copy->Headline(), "Head seven");
    EXPECT_EQ(copy->SubHeadline(), "sub");
    EXPECT_FALSE(copy->BackVisible());
    EXPECT_FALSE(copy->NextVisible());
    EXPECT_FALSE(copy->CancelVisible());
    EXPECT_FALSE(copy->BackEnabled());
    EXPECT_TRUE(copy->NextCancel());
    EXPECT_TRUE(copy->CancelDefault());
    EXPECT_EQ(copy->BackCaption() + copy->NextCaption() + copy->CancelCaption(), "bnc");
    // One frame serves two entries.
    ComPtr<_cWizardPage> copyEntry = copy;
    EXPECT_TRUE(wizard->AddPage(copyEntry));
    EXPECT_EQ(IndexOf(copy), 2);
}

TEST_F(WizardTest, PageListNumbersEntriesAndClearPagesFreesThem) {
    auto welcome = Wizard->GetFirstPage();
    auto finish = Wizard->GetLastPage();
    EXPECT_EQ(welcome->PageReference(), 0);
    EXPECT_FALSE(welcome->BackEnabled());
    EXPECT_EQ(finish->PageReference(), 65535);
    EXPECT_EQ(finish->NextCaption(), "&Finish");
    EXPECT_FALSE(finish->BackEnabled());
    EXPECT_FALSE(finish->CancelEnabled());
    EXPECT_EQ(std::vector<int32_t>({IndexOf(welcome), IndexOf(A), IndexOf(B), IndexOf(C), IndexOf(finish)}),
              std::vector<int32_t>({0, 1, 2, 3, 4}));

    // Refused: a second add, none, a record without frame.
    EXPECT_FALSE(Wizard->AddPage(A));
    ComPtr<_cWizardPage> none;
    EXPECT_FALSE(Wizard->AddPage(none));
    ComPtr<_cWizardPage> frameless = MakeObject<cWizardPage>();
    EXPECT_FALSE(Wizard->AddPage(frameless));
    EXPECT_EQ(Wizard->PageCount(), 5);

    // Host frames rest 10000 left of the wizard, below the headline band, hidden.
    EXPECT_EQ(Frame(B)->Left(), 600 - 10000);
    EXPECT_EQ(Frame(B)->Top(), 300 + 855);
    EXPECT_FALSE(Frame(B)->Visible());

    std::string empty;
    std::string a = "A";
    std::string lowerA = "a";
    EXPECT_EQ(Wizard->FindPage(0, empty).get(), welcome.get());
    EXPECT_EQ(Wizard->FindPage(65535, empty).get(), finish.get());
    EXPECT_EQ(Wizard->FindPage(1, a).get(), A.get());
    EXPECT_FALSE(Wizard->FindPage(1, lowerA));
    EXPECT_FALSE(Wizard->FindPage(2, a));

    Wizard->MoveNextPage();
    Wizard->MoveNextPage();
    ASSERT_EQ(Wizard->CurrentIndex(), 2);
    Wizard->ClearPages();
    EXPECT_EQ(Wizard->PageCount(), 2);
    EXPECT_EQ(Wizard->CurrentIndex(), 0);
    EXPECT_EQ(IndexOf(finish), 1);
    EXPECT_EQ(IndexOf(B), -1);
    EXPECT_TRUE(Frame(B)->Visible()) << "the page on view keeps its frame until the next page shows";
    EXPECT_TRUE(Wizard->AddPage(B));
    EXPECT_EQ(IndexOf(B), 1);
    EXPECT_EQ(IndexOf(finish), 2);
}

TEST_F(WizardTest, NavigationScriptRaisesTheEventsAndAppliesEachRecord) {
    Take();
    // The welcome page: no headline band, Back disabled, Next default and focused.
    EXPECT_FALSE(Wizard->HeadlineVisible());
    EXPECT_FALSE(Wizard->CmdBack().Enabled);
    EXPECT_TRUE(Wizard->FirstFrame()->Visible());
    EXPECT_EQ(Wizard->FirstFrame()->Left(), 0);

    Wizard->PressReturn();
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing A 0", "Changed A 0"}));
    EXPECT_EQ(Wizard->CurrentPage().get(), A.get());
    EXPECT_TRUE(Wizard->HeadlineVisible());
    EXPECT_EQ(Wizard->CurrentHeadline(), "Head A");
    EXPECT_TRUE(Wizard->CmdBack().Enabled);
    EXPECT_EQ(Wizard->Focus(), "cmdNext");
    EXPECT_EQ(Frame(A)->Left(), 600);
    EXPECT_TRUE(Frame(A)->Visible());
    EXPECT_EQ(Frame(A)->Raised, 1);
    EXPECT_FALSE(Wizard->FirstFrame()->Visible());
    EXPECT_EQ(Wizard->FirstFrame()->Left(), -10000);

    // Back from A: the welcome page, whose Back is disabled, so the focus stays.
    Wizard->ClickBack();
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing  1", "Changed  1"}));
    EXPECT_EQ(Wizard->CurrentIndex(), 0);
    EXPECT_EQ(Wizard->Focus(), "cmdNext");
    EXPECT_EQ(Frame(A)->Left(), 600 - 10000);
    Wizard->ClickNext();
    Take();

    // A veto keeps the page, its buttons and headline.
    OnChanging = [](ComPtr<_cWizardPage>&, bool& cancel) { cancel = true; };
    Wizard->ClickNext();
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing B 0"}));
    EXPECT_EQ(Wizard->CurrentPage().get(), A.get());
    EXPECT_EQ(Wizard->CurrentHeadline(), "Head A");

    // A redirect shows C, and PageChanged names it; Back from C goes to B.
    OnChanging = [this](ComPtr<_cWizardPage>& next, bool&) { next = C; };
    Wizard->ClickNext();
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing B 0", "Changed C 0"}));
    EXPECT_EQ(Wizard->CurrentIndex(), 3);
    EXPECT_FALSE(Frame(A)->Visible());
    EXPECT_FALSE(Frame(B)->Visible());
    OnChanging = nullptr;
    Wizard->ClickBack();
    EXPECT_EQ(Wizard->CurrentPage().get(), B.get());
    EXPECT_EQ(Wizard->Focus(), "cmdBack");
    Take();

    // Redirected to none, to a free record or to another wizard's entry: nothing shows.
    auto other = MakeObject<uWizard>();
    ComPtr<_cWizardPage> foreign = Page(9, "X");
    ASSERT_TRUE(other->AddPage(foreign));
    ComPtr<_cWizardPage> free = Page(8, "F");
    for (const auto& target : {ComPtr<_cWizardPage>(), free, foreign}) {
        OnChanging = [target](ComPtr<_cWizardPage>& next, bool&) { next = target; };
        Wizard->ClickNext();
        EXPECT_EQ(Wizard->CurrentPage().get(), B.get());
    }
    OnChanging = nullptr;
    enWizDirection forward = Forward;
    EXPECT_FALSE(Wizard->DisplayPage(foreign, forward));
    EXPECT_EQ(Wizard->CurrentPage().get(), B.get());
    ComPtr<_cWizardPage> none;
    Take();
    EXPECT_FALSE(Wizard->DisplayPage(none, forward));
    EXPECT_TRUE(Take().empty()) << "no event for none";

    // The page on view shown again: both events, frame in place.
    ComPtr<_cWizardPage> again = B;
    EXPECT_TRUE(Wizard->DisplayPage(again, forward));
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing B 0", "Changed B 0"}));
    EXPECT_TRUE(Frame(B)->Visible());
    EXPECT_EQ(Frame(B)->Left(), 600);

    // A throwing handler is ignored; the move goes on.
    auto thrower = Wizard->Events().PageChanged.Connect(
        [](ComPtr<_cWizardPage>&, enWizDirection&) { throw ComError(5, "host", "boom"); });
    Wizard->ClickNext();
    thrower.Disconnect();
    EXPECT_EQ(Wizard->CurrentPage().get(), C.get());

    // Cancel ends early anywhere it is enabled, without a page change.
    Take();
    Wizard->PressEscape();
    EXPECT_EQ(Take(), std::vector<std::string>({"Finished True"}));
    EXPECT_EQ(Wizard->CurrentPage().get(), C.get());

    // The finish page: no band, Next reads Finish, Cancel disabled; Next there ends the wizard.
    Wizard->ClickNext();
    Take();
    EXPECT_FALSE(Wizard->HeadlineVisible());
    EXPECT_EQ(Wizard->CmdNext().Caption, "&Finish");
    EXPECT_FALSE(Wizard->CmdCancel().Enabled);
    EXPECT_TRUE(Wizard->LastFrame()->Visible());
    EXPECT_EQ(Wizard->LastFrame()->Left(), 0);
    Wizard->PressEscape();
    EXPECT_TRUE(Take().empty()) << "a disabled Cancel ends nothing";
    Wizard->PressReturn();
    EXPECT_EQ(Take(), std::vector<std::string>({"Finished False"}));
    EXPECT_EQ(Wizard->CurrentIndex(), 4);

    Wizard->LetHelpVisible(true);
    Wizard->ClickHelp();
    EXPECT_EQ(Take(), std::vector<std::string>({"Help"}));
}

// Without a window as with one, a wizard its container disabled takes no keys or clicks; its host's own calls
// still page it.
TEST_F(WizardTest, ADisabledWizardTakesNoKeysOrClicks) {
    Take();
    Wizard->SetEnabled(false);
    Wizard->PressReturn();
    Wizard->PressEscape();
    Wizard->ClickNext();
    Wizard->ClickCancel();
    Wizard->ClickSkipIntro(1);
    EXPECT_EQ(Take(), std::vector<std::string>());
    EXPECT_EQ(Wizard->SkipIntroValue(), 0);
    Wizard->MoveNextPage();
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing A 0", "Changed A 0"}));
    Wizard->SetEnabled(true);
    Wizard->PressReturn();
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing B 0", "Changed B 0"}));
}

TEST_F(WizardTest, StartWizardSizesToTheLargestPageAndFollowsTheSkipValue) {
    Wizard->StartWizard();
    EXPECT_EQ(Wizard->WidthTwips(), 5000);
    EXPECT_EQ(Wizard->HeightTwips(), 855 + 3500 + 570);
    EXPECT_FALSE(Wizard->SkipIntroVisible());
    EXPECT_EQ(Wizard->CurrentIndex(), 0);

    const std::string key = "SOFTWARE\\Korrin\\Wizard";
    Wizard->LetSkipIntroRegKey(key);
    struct Case {
        int32_t stored;
        bool hostPages;
        int16_t shown;
    };
    for (const Case& c : {Case{0, true, 0}, Case{1, true, 1}, Case{2, true, 0}, Case{1, false, 1}}) {
        if (!c.hostPages) {
            Wizard->ClearPages();
        }
        RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", c.stored, -1);
        ComPtr<_cWizardPage> welcome = Wizard->GetFirstPage();
        enWizDirection forward = Forward;
        Wizard->DisplayPage(welcome, forward);
        Wizard->StartWizard();
        EXPECT_TRUE(Wizard->SkipIntroVisible());
        EXPECT_EQ(Wizard->SkipIntroValue(), c.stored);
        EXPECT_EQ(Wizard->CurrentIndex(), c.shown) << c.stored << " " << c.hostPages;
    }
    EXPECT_EQ(Wizard->CurrentPage().get(), Wizard->GetLastPage().get()) << "skip without host pages: finish";

    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", 3, -1);
    const auto error = ErrorOf([&] { Wizard->StartWizard(); });
    ASSERT_TRUE(error) << "a stored 3 is refused";
    EXPECT_EQ(error->Number(), 380);
}

TEST_F(WizardTest, LayoutFollowsTheWidth) {
    for (double extra : {0.0, 1000.0}) {
        Wizard->Layout(7155 + extra, 5025);
        EXPECT_EQ(Wizard->CmdCancel().Left, 7155 - 108 - 1195 + extra);
        EXPECT_EQ(Wizard->CmdNext().Left, 7155 - 108 - 1195 - 108 - 1200 + extra);
        EXPECT_EQ(Wizard->CmdBack().Left, Wizard->CmdNext().Left - 1200);
        EXPECT_EQ(Wizard->CmdHelp().Left, 108);
        EXPECT_EQ(Wizard->PageIconBox().Left, 7155 - 675 - 90 + extra);
        EXPECT_EQ(Wizard->HeadlineWidth(), Wizard->PageIconBox().Left - 600);
        EXPECT_EQ(Wizard->FirstFrame()->Width(), 7155 + extra);
        EXPECT_EQ(Wizard->LastFrame()->Width(), 7155 + extra);
        EXPECT_EQ(Wizard->FirstFrame()->Height(), 5025 - 570);
    }
}

TEST(WizardBagTest, PropertiesSurviveASaveAndLoad) {
    const auto icon = cStdPicture::New(vbPicTypeBitmap, RasterImage(3, 2, 0x123456));
    // A new instance saved at once, and one whose texts and pictures were changed (finish banner cleared).
    struct Case {
        std::string welcomeSub;
        bool custom;
    };
    for (const Case& c : {Case{"An Introduction to Korrin Wizarding", false}, Case{"", true}}) {
        auto saved = MakeObject<uWizard>();
        saved->InitProperties();
        saved->LetWelcomeSubHeadline(c.welcomeSub);
        if (c.custom) {
            saved->SetDefaultPageIcon(icon);
            saved->SetStartSideBanner(icon);
            saved->SetFinishSideBanner(nullptr);
            saved->LetHelpVisible(true);
            saved->LetFinishHeadline("Done");
        }
        cPropertyBag bag;
        saved->WriteProperties(bag);
        EXPECT_EQ(bag.Contains("WelcomeSubHeadline"), !c.welcomeSub.empty());
        for (const char* key : {"BannerIcon", "StartSideBanner", "FinishSideBanner"}) {
            EXPECT_EQ(bag.Contains(key), c.custom) << key << ": the design picture is the default";
        }

        auto loaded = MakeObject<uWizard>();
        loaded->ReadProperties(bag);
        EXPECT_EQ(loaded->WelcomeHeadline(), "Introduction");
        EXPECT_EQ(loaded->WelcomeSubHeadline(), c.welcomeSub);
        EXPECT_EQ(loaded->FrameCaptions().lblIntroduction, c.welcomeSub);
        EXPECT_EQ(loaded->FinishHeadline(), c.custom ? "Done" : "Finished");
        EXPECT_EQ(loaded->HelpVisible(), c.custom);
        EXPECT_EQ(loaded->CmdHelp().Visible, c.custom);
        EXPECT_EQ(static_cast<bool>(loaded->FinishSideBanner()), !c.custom) << "a cleared picture stays cleared";
        const std::pair<ComPtr<_StdPicture>, WizardPicture> pictures[] = {
            {loaded->DefaultPageIcon(), WizardPicture::PageIcon}, {loaded->StartSideBanner(), WizardPicture::StartBanner}};
        for (const auto& [picture, design] : pictures) {
            ASSERT_TRUE(picture);
            EXPECT_EQ(cStdPicture::Save(picture), c.custom ? cStdPicture::Save(icon) : WizardDesignBytes(design));
        }
        EXPECT_EQ(loaded->CurrentPage().get(), loaded->GetFirstPage().get()) << "loading shows the welcome page";
    }
}

TEST(WizardBagTest, DesignPicturesHaveTheirSizesAndAtMost256Colours) {
    const struct {
        WizardPicture which;
        int32_t width;
        int32_t height;
    } cases[] = {{WizardPicture::PageIcon, 45, 45}, {WizardPicture::StartBanner, 132, 297},
                 {WizardPicture::FinishBanner, 158, 201}};
    for (const auto& c : cases) {
        const auto picture = WizardDesignPicture(c.which);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Type(), vbPicTypeBitmap);
        const RasterImage& pixels = picture->Pixels();
        EXPECT_EQ(pixels.Width(), c.width);
        EXPECT_EQ(pixels.Height(), c.height);
        std::set<int32_t> colours;
        for (int32_t y = 0; y < pixels.Height(); ++y) {
            for (int32_t x = 0; x < pixels.Width(); ++x) {
                colours.insert(pixels.Pixel(x, y));
            }
        }
        EXPECT_LE(colours.size(), 256u);
        EXPECT_GT(colours.size(), 8u) << "a picture, not a fill";
    }
    EXPECT_EQ(MakeObject<uWizard>()->ShownPageIcon()->Pixels().Width(), 45) << "a new wizard shows the design icon";
}

TEST_F(WizardTest, SkipBoxWritesTheStoredValueOnlyWithAKey) {
    const std::string key = "SOFTWARE\\Korrin\\Wizard";
    Wizard->ClickSkipIntro(1);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), -1);

    Wizard->LetSkipIntroRegKey(key);
    Wizard->ClickSkipIntro(1);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), 1);
    Wizard->StartWizard();
    EXPECT_EQ(Wizard->CurrentPage().get(), A.get());
    Wizard->ClickSkipIntro(0);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), 0);
}


TEST_F(WizardTest, AListBeyond32768EntriesCannotShowItsLastPages) {
    std::vector<ComPtr<_cWizardPage>> pages;
    for (int32_t i = 0; i < 32765; ++i) {
        pages.push_back(Page(100 + i, "x"));
        ASSERT_TRUE(Wizard->AddPage(pages.back()));
    }
    ASSERT_EQ(Wizard->PageCount(), 32770);
    ComPtr<_cWizardPage> highest = pages[32766 - 3];
    enWizDirection forward = Forward;
    ASSERT_EQ(IndexOf(highest), 32767);
    EXPECT_TRUE(Wizard->DisplayPage(highest, forward));
    Take();
    const auto error = ErrorOf([&] { Wizard->MoveNextPage(); });
    ASSERT_TRUE(error) << "index 32768 shown";
    EXPECT_EQ(error->Number(), 6);
    EXPECT_EQ(Wizard->CurrentIndex(), 32767) << "the page on view stays";
    EXPECT_EQ(Take(), std::vector<std::string>({"Changing x 0"}));
}

// ---- In a real window ---------------------------------------------------------------------------------------

// The wizard hosted in a dialog beside a page frame of the host's holding a text box.
class WizardWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtApp(true); }

    void SetUp() override {
        Host = new cControlHostWidget(Wizard.query<IUnknown>(), &Dialog);
        Host->InitProperties();
        Host->move(30, 15);
        Frame = new QWidget(&Dialog);
        Frame->resize(5000 / 15, 3000 / 15);
        Edit = new QLineEdit(Frame);
        Page = MakeObject<cWizardPage>();
        Page->LetPageReference(7);
        Page->SetPageFrame(MakeObject<cWidgetFrame>(Frame));
        Page->LetHeadline("Your station");
        Page->LetSubHeadline("Its name");
        ASSERT_TRUE(Wizard->AddPage(Page));
        m_connections.push_back(Wizard->Events().PageChanged.Connect(
            [this](ComPtr<_cWizardPage>& page, enWizDirection& direction) {
                Log.push_back("Changed " + std::to_string(page->PageReference()) + " " + std::to_string(direction));
            }));
        m_connections.push_back(Wizard->Events().Finished.Connect(
            [this](bool& early) { Log.push_back(early ? "Finished True" : "Finished False"); }));
        m_connections.push_back(Wizard->Events().HelpClicked.Connect([this] { Log.push_back("Help"); }));
        Dialog.resize(600, 400);
        Dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog, kPatienceMs));
    }

    template <typename T = QWidget> T* Part(const char* name) { return Host->findChild<T*>(name); }
    cControlHostWidget* Button(const char* name) { return Host->findChild<cControlHostWidget*>(name); }
    std::string Caption(const char* name) { return Button(name)->Object().query<_uHoverButton>()->Caption(); }
    std::vector<std::string> Take() { return std::exchange(Log, {}); }
    void Click(const char* name) {
        QTest::mouseClick(Button(name), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QApplication::processEvents();
    }

    TempRegistry m_registry;
    QDialog Dialog;
    ComPtr<uWizard> Wizard = MakeObject<uWizard>();
    cControlHostWidget* Host = nullptr;
    QWidget* Frame = nullptr;
    QLineEdit* Edit = nullptr;
    ComPtr<_cWizardPage> Page;
    std::vector<std::string> Log;

private:
    std::vector<EventConnection> m_connections;
};

TEST_F(WizardWindowTest, ButtonsClicksKeysAndBandsFollowThePages) {
    Wizard->StartWizard();
    QApplication::processEvents();
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 0 0"}));
    EXPECT_EQ(Host->size(), QSize(333, (855 + 3000 + 570) / 15));
    ASSERT_TRUE(Part("picHeadline") && Part("picNav") && Part("fraFirstFrame") && Part("fraLastFrame"));
    for (const char* name : {"cmdHelp", "cmdBack", "cmdNext", "cmdCancel"}) {
        ASSERT_TRUE(Button(name)) << name;
    }
    // Welcome: the welcome frame covers everything above the navigation band, the band hidden.
    EXPECT_FALSE(Part("picHeadline")->isVisible());
    EXPECT_EQ(Part("fraFirstFrame")->geometry(), QRect(0, 0, 333, 3855 / 15));
    EXPECT_TRUE(Part("fraFirstFrame")->isVisible());
    EXPECT_EQ(Part<QLabel>("lblIntroduction")->text().toStdString(), "An Introduction to Korrin Wizarding");
    EXPECT_FALSE(Part("chkSkipIntro")->isVisible()) << "no skip key";
    EXPECT_FALSE(Button("cmdHelp")->isVisible());
    EXPECT_FALSE(Button("cmdBack")->isEnabled());
    EXPECT_TRUE(Button("cmdNext")->hasFocus());
    // The buttons' form is the wizard: the host's own controls are not among them.
    EXPECT_EQ(Button("cmdNext")->FormControls().size(), 4u);
    EXPECT_TRUE(Button("cmdBack")->ActiveControlIsButton());
    EXPECT_TRUE(Button("cmdNext")->Extender()->Default);
    EXPECT_TRUE(Button("cmdCancel")->Extender()->Cancel);
    EXPECT_EQ(Button("cmdCancel")->geometry(), QRect(qRound((5000 - 108 - 1195) / 15.0), 8, 80, 25));
    EXPECT_EQ(Button("cmdBack")->x() + Button("cmdBack")->width(), Button("cmdNext")->x()) << "Back touches Next";

    Click("cmdNext");
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 7 0"}));
    EXPECT_TRUE(Part("picHeadline")->isVisible());
    EXPECT_EQ(Part<QLabel>("lblCurrentHeadline")->text().toStdString(), "Your station");
    EXPECT_EQ(Part<QLabel>("lblCurrentSubHeadline")->text().toStdString(), "Its name");
    EXPECT_FALSE(Part("fraFirstFrame")->isVisible());
    EXPECT_TRUE(Frame->isVisible());
    EXPECT_EQ(Frame->pos(), QPoint(30, 15 + 57)) << "over the page area, beside the wizard";
    EXPECT_TRUE(Button("cmdBack")->isEnabled());

    // Keys anywhere in the window: Alt+B is Back, Return is Next, Esc is Cancel.
    Edit->setFocus();
    EXPECT_FALSE(Button("cmdBack")->ActiveControlIsButton()) << "the focus is outside the wizard";
    QTest::keyClick(Edit, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 0 1"}));
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 7 0"}));
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_EQ(Take(), std::vector<std::string>({"Finished True"}));
    EXPECT_TRUE(Dialog.isVisible()) << "the Cancel button took Esc";
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 65535 0"}));

    // Finish: its own frame, Cancel disabled and no longer taking Esc, Next reads "&Finish".
    EXPECT_FALSE(Part("picHeadline")->isVisible());
    EXPECT_FALSE(Frame->isVisible());
    EXPECT_TRUE(Part("fraLastFrame")->isVisible());
    EXPECT_FALSE(Part("fraLastFrame")->isEnabled());
    EXPECT_EQ(Caption("cmdNext"), "&Finish");
    EXPECT_FALSE(Button("cmdCancel")->isEnabled());
    Click("cmdCancel");
    EXPECT_EQ(Take(), std::vector<std::string>());
    Click("cmdNext");
    EXPECT_EQ(Take(), std::vector<std::string>({"Finished False"}));

    Wizard->LetHelpVisible(true);
    EXPECT_TRUE(Button("cmdHelp")->isVisible());
    Click("cmdHelp");
    EXPECT_EQ(Take(), std::vector<std::string>({"Help"}));
}

TEST_F(WizardWindowTest, SkipBoxClickedStoresItsStateAndEnterOnItPressesNext) {
    const std::string key = "SOFTWARE\\Korrin\\Wizard";
    Wizard->LetSkipIntroRegKey(key);
    Wizard->StartWizard();
    QApplication::processEvents();
    auto* box = Part<QCheckBox>("chkSkipIntro");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(box->y(), (3855 - 375) / 15);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), 1);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), 0);

    // A greyed value shows greyed; the user's click checks it.
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", 2, 0);
    Wizard->StartWizard();
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), 2) << "shown, not stored";
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), 1);

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 0 0", "Changed 0 0", "Changed 7 0"}));
    EXPECT_EQ(Wizard->CurrentPage().get(), Page.get());
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", -1), 1) << "Enter left the box alone";
}

// Enter presses the wizard's button that has the focus: Cancel reached by Tab ends the wizard as cancelled
// and Back goes back, where Enter from the host's box is Next's.
TEST_F(WizardWindowTest, EnterPressesTheFocusedButton) {
    Wizard->StartWizard();
    Click("cmdNext");
    Take();
    ASSERT_TRUE(TabTo(&Dialog, Button("cmdCancel")));
    PressKeys(&Dialog, {Qt::Key_Return});
    EXPECT_EQ(Take(), std::vector<std::string>({"Finished True"}));
    EXPECT_EQ(Wizard->CurrentPage().get(), Page.get());
    ASSERT_TRUE(TabTo(&Dialog, Button("cmdBack")));
    PressKeys(&Dialog, {Qt::Key_Return});
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 0 1"}));
    ASSERT_TRUE(TabTo(&Dialog, Button("cmdNext")));
    PressKeys(&Dialog, {Qt::Key_Return});
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 7 0"}));
    ASSERT_TRUE(TabTo(&Dialog, Edit));
    PressKeys(&Dialog, {Qt::Key_Return});
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 65535 0"}));
}

// A wizard its container disabled (through its surface, as the extender sets it) takes none of the user's
// input: no Return, Alt+N, click on Next or Esc, its buttons show disabled while the page's own states read
// as they were. Enabled again, it pages on.
TEST_F(WizardWindowTest, AWizardDisabledByItsContainerTakesNoInput) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog, kPatienceMs));
    Wizard->StartWizard();
    Click("cmdNext");
    Take();
    Host->Control().SetEnabled(false);
    QApplication::processEvents();
    EXPECT_FALSE(Button("cmdNext")->isEnabled());
    EXPECT_FALSE(Button("cmdNext")->Object().query<_uHoverButton>()->Enabled()) << "shown disabled";
    EXPECT_TRUE(Wizard->NextEnabled());
    EXPECT_FALSE(Host->isAncestorOf(QApplication::focusWidget())) << "the focus left the wizard";
    PressKeys(&Dialog, {Qt::Key_Return});
    QTest::keyClick(Dialog.windowHandle(), Qt::Key_N, Qt::AltModifier);
    RealClick(Button("cmdNext"), QPoint(10, 10));
    RealClick(Button("cmdCancel"), QPoint(10, 10));
    PressKeys(&Dialog, {Qt::Key_Escape});
    EXPECT_EQ(Take(), std::vector<std::string>());
    EXPECT_EQ(Wizard->CurrentPage().get(), Page.get());

    Host->Control().SetEnabled(true);
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog, kPatienceMs));
    EXPECT_TRUE(Button("cmdNext")->isEnabled());
    Edit->setFocus();
    PressKeys(&Dialog, {Qt::Key_Return});
    EXPECT_EQ(Take(), std::vector<std::string>({"Changed 65535 0"}));
}

// On the finish page no button takes Esc (its Cancel is disabled): with the focus on Finish, Esc goes on to
// the host's dialog, which closes; the wizard raises nothing.
TEST_F(WizardWindowTest, EscOnTheFinishPageClosesTheHostsDialog) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog, kPatienceMs));
    Wizard->StartWizard();
    Click("cmdNext");
    Click("cmdNext");
    ASSERT_EQ(Wizard->CurrentPage().get(), Wizard->GetLastPage().get());
    ASSERT_TRUE(Button("cmdNext")->hasFocus());
    Take();
    PressKeys(&Dialog, {Qt::Key_Escape});
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Take(), std::vector<std::string>());
}

// The gold of the design pictures as the screen shows it (256 colours, smoothed when scaled).
bool gold(QColor colour) {
    return colour.red() > 200 && colour.green() > 140 && colour.blue() < 110;
}

// The bounding box of the gold pixels.
QRect goldBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (gold(image.pixelColor(x, y))) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

TEST_F(WizardWindowTest, PartsFollowTheWidthAndPicturesKeepTheirAspect) {
    Host->resize(7155 / 15 + 1000 / 15, 5025 / 15);
    QApplication::processEvents();
    const int width = Host->width();
    EXPECT_EQ(Part("picNav")->geometry(), QRect(0, 5025 / 15 - 38, width, 38));
    EXPECT_EQ(Button("cmdHelp")->x(), qRound(108 / 15.0));
    EXPECT_EQ(Button("cmdCancel")->x(), qRound((width * 15.0 - 108 - 1195) / 15.0));
    EXPECT_EQ(Part("imgPageIcon")->geometry(), QRect(static_cast<int>((width * 15.0 - 675 - 90) / 15), 6, 45, 45));
    EXPECT_EQ(Part("lblFinishedDesc")->width(), static_cast<int>((width * 15.0 - 2280 - 120) / 15));
    EXPECT_EQ(Part("fraLastFrame")->width(), width);
    auto* box = Part<QCheckBox>("chkSkipIntro");
    EXPECT_GE(box->width(), box->sizeHint().width()) << "the skip box's caption is not cut";

    // The welcome banner (132 x 297) fills its image at the design height; a new picture shows at once, as
    // large as the image's width allows, from the top.
    EXPECT_EQ(Part("imgStart")->size(), QSize(132, 297));
    Wizard->SetStartSideBanner(cStdPicture::New(vbPicTypeBitmap, RasterImage(2, 2, 0x0000FF)));
    QImage shown = ScreenPixels(Part("imgStart"));
    EXPECT_EQ(shown.pixel(70, 125) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(70, 140) & 0xFFFFFF, 0xFFFFFFu) << "below the square picture: the frame's white";
    Wizard->SetStartSideBanner(nullptr);
    EXPECT_NE(ScreenPixels(Part("imgStart")).pixel(70, 125) & 0xFFFFFF, 0xFF0000u);

    // The finish banner (158 x 201) keeps its aspect in the 132-pixel-wide image: its circle stays round.
    ComPtr<_cWizardPage> finish = Wizard->GetLastPage();
    enWizDirection forward = Forward;
    ASSERT_TRUE(Wizard->DisplayPage(finish, forward));
    for (const int height : {297, 257}) {
        Host->resize(width, height + 38);
        shown = ScreenPixels(Part("imgFinish"));
        ASSERT_EQ(shown.size(), QSize(132, height));
        const QRect circle = goldBox(shown);
        EXPECT_NEAR(circle.width(), 84 * 132 / 158, 2) << height;
        EXPECT_NEAR(circle.height(), circle.width(), 1) << height;
    }
}

// A headline too long for its band ends in "..." on the screen, from its first letter; the label keeps it whole.
TEST_F(WizardWindowTest, ALongHeadlineEndsInDots) {
    const std::string headline = "THE STATION ITS HUBS AND EVERY LINK THEY HAVE TO THE SERVER AT THE HEAD OFFICE";
    Page->LetHeadline(headline);
    Wizard->StartWizard();
    Click("cmdNext");
    auto* label = Part<QLabel>("lblCurrentHeadline");
    ASSERT_TRUE(label && label->isVisible());
    EXPECT_EQ(label->text().toStdString(), headline);
    const QImage shown = ScreenPixels(label);
    const QRect ink = InkBox(shown);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.left(), 2) << "from its first letter";
    EXPECT_GE(ink.right(), shown.width() - 12) << "over the label's width";
    EXPECT_TRUE(EndsInThreeDots(shown));
    // A headline that fits shows whole.
    Page->LetHeadline("SHORT");
    Click("cmdBack");
    Click("cmdNext");
    EXPECT_FALSE(EndsInThreeDots(ScreenPixels(label)));
}

// The welcome and finish pages' headlines, too long for their line, end in "..." on one line: nothing of a
// second line shows under the first; the labels keep the texts whole.
TEST_F(WizardWindowTest, ALongWelcomeOrFinishHeadlineIsOneLineEndingInDots) {
    const std::string headline =
        "Welcome to the setup of the station, its hubs and every link to the head office";
    Wizard->LetWelcomeHeadline(headline);
    Wizard->LetFinishHeadline(headline);
    Wizard->StartWizard();
    for (const char* name : {"lblCapIntroduction", "lblFinishedCap"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "lblFinishedCap") {
            ComPtr<_cWizardPage> finish = Wizard->GetLastPage();
            enWizDirection forward = Forward;
            ASSERT_TRUE(Wizard->DisplayPage(finish, forward));
        }
        auto* label = Part<QLabel>(name);
        ASSERT_TRUE(label && label->isVisible());
        EXPECT_EQ(label->text().toStdString(), headline);
        const QImage shown = ScreenPixels(label);
        const QRect ink = InkBox(shown);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(ink.left(), 2) << "from its first letter";
        EXPECT_LE(ink.height(), label->fontMetrics().height()) << "one line";
        EXPECT_TRUE(EndsInThreeDots(shown));
    }
}

// At a 16-point host font the host page's sub-headline shows whole: its box is a line of the font high, above
// the band's lines, and on the screen its letters reach as far down as the same text drawn with room to
// spare.
TEST_F(WizardWindowTest, ASubHeadlineInALargeHostFontShowsWhole) {
    QFont font = Dialog.font();
    font.setPointSizeF(16);
    Dialog.setFont(font);
    Page->LetSubHeadline("Its signal, playout and gaps");
    Wizard->StartWizard();
    Click("cmdNext");
    auto* label = Part<QLabel>("lblCurrentSubHeadline");
    ASSERT_TRUE(label && label->isVisible());
    EXPECT_GE(label->height(), label->fontMetrics().height());
    EXPECT_LT(label->geometry().bottom(), 825 / 15) << "above the band's lines";
    QImage whole(label->width(), 2 * label->fontMetrics().height(), QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(whole.rect(), Qt::AlignLeft | Qt::AlignTop, label->text());
    }
    EXPECT_GE(InkBox(ScreenPixels(label)).height(), InkBox(whole).height() - 1);
}

// Right to left, the welcome and finish pages' headlines and the texts under them stand at the right of their
// labels, as the host page's headline and sub-headline do, whatever the direction of the texts themselves.
TEST_F(WizardWindowTest, RightToLeftEveryLabelStandsAtTheRight) {
    Dialog.setLayoutDirection(Qt::RightToLeft);
    // One line each, shorter than the labels.
    Wizard->LetFinishSubHeadline("All done.");
    Wizard->StartWizard();
    auto expectAtTheRight = [this](const char* name) {
        auto* label = Part<QLabel>(name);
        ASSERT_TRUE(label && label->isVisible()) << name;
        // Its first line: a tall label reaches under the navigation band.
        const QImage shown = ScreenPixels(label).copy(0, 0, label->width(), label->fontMetrics().height());
        const QRect ink = InkBox(shown);
        ASSERT_FALSE(ink.isEmpty()) << name;
        EXPECT_GE(ink.right(), shown.width() - 3) << name;
        EXPECT_GT(ink.left(), 10) << name;
    };
    expectAtTheRight("lblCapIntroduction");
    expectAtTheRight("lblIntroduction");
    Click("cmdNext");
    expectAtTheRight("lblCurrentHeadline");
    expectAtTheRight("lblCurrentSubHeadline");
    Click("cmdNext");
    expectAtTheRight("lblFinishedCap");
    expectAtTheRight("lblFinishedDesc");
}

// Pages added, one on view, then cleared: the next pages shown are the wizard's own, with no frame of a
// cleared page left over them.
TEST_F(WizardWindowTest, AClearedPagesFrameGoesWithTheNextPageShown) {
    auto* second = new QWidget(&Dialog);
    second->resize(5000 / 15, 3000 / 15);
    second->setAutoFillBackground(true);
    QPalette red = second->palette();
    red.setColor(QPalette::Window, Qt::red);
    second->setPalette(red);
    ComPtr<_cWizardPage> b = MakeObject<cWizardPage>();
    b->SetPageFrame(MakeObject<cWidgetFrame>(second));
    ASSERT_TRUE(Wizard->AddPage(b));
    enWizDirection forward = Forward;
    ASSERT_TRUE(Wizard->DisplayPage(b, forward));
    ASSERT_TRUE(second->isVisible());
    Wizard->ClearPages();
    EXPECT_TRUE(second->isVisible()) << "clearing moves no frame";
    Wizard->StartWizard();
    QApplication::processEvents();
    EXPECT_FALSE(second->isVisible()) << "the welcome page shown";
    EXPECT_FALSE(Frame->isVisible());
    EXPECT_TRUE(Part("fraFirstFrame")->isVisible());
    Click("cmdNext");
    EXPECT_EQ(Wizard->CurrentPage().get(), Wizard->GetLastPage().get());
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(Part("fraLastFrame")->isVisible());
    // On the screen, the finish page's own white where B's red frame stood over it.
    EXPECT_EQ(ScreenPixels(Host).pixel(300, 100) & 0xFFFFFF, 0xFFFFFFu);
}

// The wizard's parts are its Tab stops, the host widget none of its own: Tab from the host's box goes
// straight to a wizard button.
TEST_F(WizardWindowTest, TabGoesStraightToTheWizardsButtons) {
    Wizard->StartWizard();
    Click("cmdNext");
    Edit->setFocus();
    PressKeys(&Dialog, {Qt::Key_Tab});
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, Host);
    EXPECT_TRUE(focus && Host->isAncestorOf(focus));
    EXPECT_EQ(Host->focusPolicy(), Qt::NoFocus);
}

// A wizard without a host page to size to keeps the size of its built-in pages: 7155 x 5025 twips.
class WizardStartTest : public WizardWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WizardStartTest, WithoutHostFramesKeepsTheBuiltInPagesSizeOnScreen) {
    const std::string how = GetParam();
    const std::string key = "SOFTWARE\\Korrin\\Wizard";
    if (how == "frame cleared") {
        Page->SetPageFrame(nullptr);
    } else {
        Wizard->ClearPages();
    }
    if (how == "skip intro, no host pages") {
        RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "SkipIntro", 1, 0);
        Wizard->LetSkipIntroRegKey(key);
    }
    Wizard->StartWizard();
    EXPECT_EQ(Host->size(), QSize(477, 335));
    const char* page = how == "skip intro, no host pages" ? "fraLastFrame" : "fraFirstFrame";
    EXPECT_TRUE(Part(page)->isVisible());
    // On screen: the page's banner (deep blue, not the dialog's grey) and the navigation band.
    const QImage shown = ScreenPixels(Host);
    EXPECT_GT(shown.pixelColor(20, 150).blue(), 2 * shown.pixelColor(20, 150).red()) << page;
    EXPECT_TRUE(Button("cmdNext")->isVisible());
    if (how == "frame cleared") {
        // Its page shows an empty area under the headline band; the pages after it still come.
        Click("cmdNext");
        EXPECT_EQ(Wizard->CurrentPage().get(), Page.get());
        EXPECT_TRUE(Part("picHeadline")->isVisible());
        Click("cmdNext");
        EXPECT_EQ(Wizard->CurrentPage().get(), Wizard->GetLastPage().get());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WizardStartTest,
                         ::testing::Values("frame cleared", "no host pages", "skip intro, no host pages"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

} // namespace

namespace {

// A host may end its dialog from Finished however it likes, deleting it included, whether a click or a key
// ended the wizard.
TEST(WizardEndTest, AFinishedHandlerMayDeleteTheDialog) {
    ensureQtApp(true);
    for (bool byKey : {false, true}) {
        QPointer<QDialog> dialog = new QDialog;
        const auto wizard = MakeObject<uWizard>();
        auto* host = new cControlHostWidget(wizard.query<IUnknown>(), dialog);
        host->InitProperties();
        auto done = wizard->Events().Finished.Connect([&](bool&) { delete dialog.data(); });
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, kPatienceMs));
        wizard->StartWizard();
        auto* next = host->findChild<QWidget*>("cmdNext");
        QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QApplication::processEvents();
        ASSERT_EQ(wizard->CurrentPage().get(), wizard->GetLastPage().get());
        if (byKey) {
            QTest::keyClick(next, Qt::Key_Return);
        } else {
            QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        }
        QApplication::processEvents();
        EXPECT_FALSE(dialog) << (byKey ? "Return" : "click");
        delete dialog.data();
    }
}

} // namespace
