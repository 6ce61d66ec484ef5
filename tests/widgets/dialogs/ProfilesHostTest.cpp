/*
 * Uses the profiles object as a host program would: made by its ProgId, called through its
 * interface, with its windows reached by object name alone. The first test stays with the
 * registry, and the others let the object open its dialogs or show that it opens none.
 * ManageProfiles and GetProfileName return only after their window is closed, so the callback that
 * works the window is registered before the call.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/utility/cRegistryUtility.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace krWidgets3;

namespace {

// Has no trailing backslash, since it is also used as a key of its own for the switch and the
// listing; AddProfile adds the separator.
const std::string kProfiles = "SOFTWARE\\Korrin\\Profiles";

class ProfilesHostTest : public WidgetsTest {
protected:
    static ComPtr<_cProfiles> NewProfiles() { return CreateObject<_cProfiles>(ProfilesProgId); }
    // Writing the value is what creates the profile's key. With the default argument the
    // description is there but empty.
    static void AddProfile(const std::string& name, const std::string& description = "") {
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, kProfiles + "\\" + name, "ProfileDescription",
                                    description);
    }
    static std::vector<std::string> Profiles() {
        return RegistryUtility.SubKeyNames(HKEY_LOCAL_MACHINE, kProfiles);
    }
    // Gives -1 when the switch was never stored, so that this is not taken for off, which is 0.
    static int32_t Switch() {
        return RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kProfiles, "EnableMultipleProfiles", -1);
    }
};

// The host reaches the library's windows only as Qt widgets, by their object names (`WhenShown`).
template <typename T> T* Child(QWidget* window, const char* name) {
    // A fatal assertion cannot be used in a function that returns a value, so a missing child is
    // reported here and null goes back to the caller.
    auto* child = window->findChild<T*>(name);
    EXPECT_TRUE(child) << name;
    return child;
}

// The name held by the object, the switch and the stored profiles are three separate things.
// Setting a name creates no key, and setting an empty one brings back Profile1.
TEST_F(ProfilesHostTest, RegistryMembersFollowTheSwitchAndCreateNothing) {
    const auto profiles = NewProfiles();
    ASSERT_TRUE(profiles);
    EXPECT_FALSE(profiles.query<IDrawnControl>()) << "the profiles object is no control";
    EXPECT_EQ(profiles->ProfileName(), "Profile1");
    profiles->LetProfileName("Studio2");
    EXPECT_EQ(profiles->ProfileName(), "Studio2");
    profiles->LetProfileName("");
    EXPECT_EQ(profiles->ProfileName(), "Profile1");

    // An empty store: one profile counted, none made.
    EXPECT_EQ(profiles->NumberProfiles(), 1);
    EXPECT_FALSE(profiles->MultipleProfilesEnabled());
    profiles->LetMultipleProfilesEnabled(true);
    EXPECT_EQ(Switch(), 1);
    EXPECT_EQ(profiles->NumberProfiles(), 1);
    EXPECT_TRUE(Profiles().empty());

    AddProfile("Studio1", "  Morning studio ");
    AddProfile("Studio2", "   ");
    AddProfile("A|B");
    // A key no list shows (a name over 100 bytes addresses no profile) is counted by none.
    AddProfile(std::string(101, 'x'), "Unlisted");
    // Four keys exist, but the one with 101 characters is left out. A|B counts as one profile.
    EXPECT_EQ(profiles->NumberProfiles(), 3);
    EXPECT_EQ(profiles->GetProfileDescription("Studio1"), "Morning studio");
    EXPECT_EQ(profiles->GetProfileDescription("Studio2"), "Studio2");
    EXPECT_EQ(profiles->GetProfileDescription("Nobody"), "Nobody");
    // This key does exist and has a description, yet a name with a backslash is not looked up, so
    // the name itself comes back and not "Nested".
    AddProfile("Studio1\\Sub", "Nested");
    for (const std::string& name : {std::string(), std::string("Studio1\\Sub"), std::string(101, 'x')}) {
        EXPECT_EQ(profiles->GetProfileDescription(name), name) << "a name of no profile key gives itself";
    }

    profiles->LetMultipleProfilesEnabled(false);
    EXPECT_EQ(Switch(), 0);
    EXPECT_EQ(profiles->NumberProfiles(), 1);
    // With the switch off the stored profiles stay but are not consulted: the count is 1, and
    // GetProfileName gives Profile1 even though the object's own name is now Studio2.
    profiles->LetProfileName("Studio2");
    EXPECT_EQ(profiles->GetProfileName(), "Profile1") << "the switch is off";
    EXPECT_EQ(Profiles(), (std::vector<std::string>{"Studio1", "Studio2", "A|B", std::string(101, 'x')}));
}

TEST_F(ProfilesHostTest, OneProfileIsChosenWithoutTheChooser) {
    ensureQtApp(true);
    AddProfile("Studio2");
    const auto profiles = NewProfiles();
    profiles->LetMultipleProfilesEnabled(true);
    // A chooser would block GetProfileName, and this timer would still fire inside its event loop,
    // report the failure and close the window, so the test could not hang. Without a chooser the
    // timer fires during the wait at the end, 50 ms before that wait is over.
    QTimer::singleShot(300, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "frmProfiles" && window->isVisible()) {
                ADD_FAILURE() << "the chooser was shown";
                window->close();
            }
        }
    });
    EXPECT_EQ(profiles->GetProfileName(), "Studio2");
    // Short on purpose: the look for a chooser, which does not come.
    QTest::qWait(350);
}

// A host adds and describes a profile in the manager, switches to several profiles, and then chooses one.
TEST_F(ProfilesHostTest, AHostManagesAndChoosesProfilesThroughTheDialogs) {
    ensureQtApp(true);
    const auto profiles = NewProfiles();
    // The callback for the name box is registered from inside the manager's own, because that box
    // opens only at the click on the add button further down.
    WhenShown("frmProfileManagement", [](QWidget* manager) {
        Child<QRadioButton>(manager, "optAllowMultipleProfiles")->click();
        WhenShown("frmGoodInputBox", [](QWidget* box) {
            QTest::keyClicks(Child<QLineEdit>(box, "Text1"), "Studio 2");
            Child<QPushButton>(box, "cmdOk")->click();
        });
        // The library's boxes are headless here: the creation question takes its default, Yes.
        Child<QToolButton>(manager, "cmdAddProfile")->click();
        auto* list = Child<QTreeWidget>(manager, "lvwProfiles");
        QLineEdit* editor = nullptr;
        // The list can hold hidden editors besides the open one, so only a visible line is taken.
        for (auto* line : list->findChildren<QLineEdit*>()) {
            editor = line->isVisible() ? line : editor;
        }
        ASSERT_TRUE(editor) << "the new profile's description is in editing";
        editor->setText("Second studio");
        QTest::keyClick(editor, Qt::Key_Return);
        // The edit ends through a queued call, so it has to be processed before OK closes the
        // manager.
        QApplication::processEvents();
        Child<QPushButton>(manager, "cmdOK")->click();
    });
    profiles->ManageProfiles();
    // Profile1 was not added by the host: the manager made it when it opened on the empty store.
    EXPECT_EQ(Profiles(), (std::vector<std::string>{"Profile1", "Studio2"}));
    EXPECT_EQ(profiles->GetProfileDescription("Studio2"), "Second studio");
    EXPECT_EQ(Switch(), 1);
    EXPECT_EQ(profiles->NumberProfiles(), 2);

    // The chooser's tiles are its tile area's children, in the order of the list.
    WhenShown("frmProfiles", [](QWidget* chooser) {
        auto* area = Child<QWidget>(chooser, "picProfiles");
        // Direct children only, so that widgets inside a tile are not counted as tiles.
        const auto tiles = area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(tiles.size(), 2);
        EXPECT_EQ(tiles[1]->toolTip(), "Profile Name: Studio2");
        QTest::mouseClick(tiles[1], Qt::LeftButton);
        Child<QPushButton>(chooser, "cmdOK")->click();
    });
    EXPECT_EQ(profiles->GetProfileName(), "Studio2");
    EXPECT_EQ(profiles->ProfileName(), "Profile1") << "choosing does not change the object's name";

    // A cancelled chooser gives an empty name, not Profile1, so a host can tell that nothing was
    // chosen.
    WhenShown("frmProfiles", [](QWidget* chooser) { Child<QPushButton>(chooser, "cmdCancel")->click(); });
    EXPECT_EQ(profiles->GetProfileName("SOFTWARE\\Elsewhere"), "");
}

} // namespace
