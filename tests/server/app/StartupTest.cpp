/*
 * Runs whole start-ups through InitialiseTavona and checks what they leave behind: living objects,
 * registry values, message boxes and trace lines. Most tests build an AppStation, then change its
 * registry, command line or box answers, and only then start, because the start-up acts on them as
 * it runs. livingObjects() grows in the order LDAP, so the letters present tell how far a start-up
 * came before it ended. TerminateTavona is expected to bring that back to nothing after full and
 * partial starts alike. Tests that install their own dialogs or setup wizard take them out again,
 * since a later start-up would otherwise meet them.
 */
#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/AudioSettings.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/SetupWizardSeam.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/general/krGeneral.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace {

// Starts without a caption callback, for tests that do not follow the progress texts.
bool initialise(bool interactive = true) {
    return InitialiseTavona({}, interactive, ProgramRootKey);
}

TEST(InitialiseTavona, CreatesEveryObjectAndTerminateReleasesThemAll) {
    AppStation app;
    std::vector<std::string> captions;
    // ASSERT, because the checks below read through gDirectory and take the first and last
    // caption, neither of which need exist after a failed start.
    ASSERT_TRUE(InitialiseTavona([&](const std::string& c) { captions.push_back(c); }, true, ProgramRootKey));
    EXPECT_EQ(AppStation::livingObjects(), "LDAP");
    EXPECT_EQ(gProfileName, "Demo");
    EXPECT_EQ(gDirectory->Applications().count(4), 1);
    EXPECT_EQ(captions.front(), "Creating Tavona Libraries");
    EXPECT_EQ(captions.back(), "Creating Playout Interface (Logging)");
    EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, ProgramRootKey, "InstallationPath", ""),
              App().Path);
    // This handle is kept because the last two checks ask the directory after TerminateTavona.
    // They show that it is closed and its entry 4 removed, not just that the global was let go.
    const auto directory = gDirectory;
    TerminateTavona();
    EXPECT_EQ(AppStation::livingObjects(), "");
    EXPECT_FALSE(directory->isOpen());
    EXPECT_EQ(directory->Applications().count(4), 0);
}

// Each failing step ends the start-up with exactly the objects made before it, which TerminateTavona
// releases.
TEST(InitialiseTavona, FailureTableLeavesOnlyTheObjectsMadeBefore) {
    struct Case {
        const char* name;
        // Runs after the station is set up and before the start, so it spoils one condition of a
        // station that would otherwise start.
        std::function<void(AppStation&)> arrange;
        const char* living;
        const char* box; // start of a message that must have been shown, or ""
    };
    const auto profileKey = [](const std::string& sub = "") { return TavonaProfiles::key("Demo", sub); };
    const std::vector<Case> cases = {
        {"no profile chosen", [](AppStation& a) { a.commandLine({"/Profile=Nobody"}); }, "L", ""},
        {"profile name addressing another key",
         [](AppStation& a) { a.commandLine({"/Profile=Demo\\Audio"}); }, "L", ""},
        {"profile name with a control character", [](AppStation& a) { a.commandLine({"/Profile=De\tmo"}); },
         "L", ""},
        {"screen below 590 pixels", [](AppStation&) { setScreenHeightSource([] { return 589; }); }, "",
         "You must have your display set to at least 800x600"},
        {"wizard not completed, answered Cancel",
         [&](AppStation& a) {
             // Version 2 makes the wizard due; as it is not completed here, the question follows,
             // and Cancel ends the start-up.
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey(), "SettingsVersion", "2");
             a.boxes->answer = [](const std::string&, int32_t) { return int32_t{MsgBoxResult::vbCancel}; };
         },
         "L", "Do you want the Setup Wizard to be shown next time you start Tavona?"},
        {"playout settings not confirmed",
         [&](AppStation& a) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey(), "DataLocation",
                                         a.logs.file("none"));
         },
         "L", ""},
        // A dialog confirmed without a data location: the start says why it ends.
        {"playout settings confirmed without a data location",
         [&](AppStation&) {
             // An empty location and a dialog that confirms it anyway: the start-up gets past the
             // dialog and has to notice the gap itself.
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey(), "DataLocation", "");
             auto dialogs = std::make_shared<RecordingPlayoutDialogs>();
             dialogs->confirm = true;
             PlayoutDialogs::install(dialogs);
         },
         "L", "Tavona v3 Voice Hub cannot start: the profile \"Demo\" has no data location"},
        {"default directory cannot be opened",
         [&](AppStation&) { RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, profileKey("Directory")); }, "LD",
         ""},
        {"audio-store locations not confirmed",
         [&](AppStation& a) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey("Clipdeck"), "Location1",
                                         a.logs.file("none"));
         },
         "LDA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStation app;
        c.arrange(app);
        EXPECT_FALSE(initialise());
        EXPECT_EQ(AppStation::livingObjects(), c.living);
        // An empty text only skips this check; it does not assert that no box was shown.
        if (*c.box) {
            EXPECT_TRUE(app.boxes->asked(c.box));
        }
        PlayoutDialogs::install(nullptr);
        // Runs after a failed start here, with none to three of the four objects made, and must
        // still leave nothing.
        TerminateTavona();
        EXPECT_EQ(AppStation::livingObjects(), "");
    }
}

// A step that "exits with" a line traces it with outdent; a step that only returns False (Cancel at the
// wizard question, a dialog that may not be shown) writes nothing after its own lines and leaves the indent.
TEST(InitialiseTavona, OnlyExitsTraceAClosingLine) {
    struct Case {
        const char* name;
        std::function<void(AppStation&)> arrange;
        // The two rows with unusable settings pass false: no dialog may be shown, so the start-up
        // ends there without a closing line.
        bool interactive;
        const char* lastLine;
        // The opening line raises the indent to 1 and a closing line brings it back to 0; a step
        // that returns silently leaves 1.
        int32_t indent;
    };
    const auto profileKey = [](const std::string& sub = "") { return TavonaProfiles::key("Demo", sub); };
    const std::vector<Case> cases = {
        {"no profile chosen", [](AppStation& a) { a.commandLine({"/Profile=Nobody"}); }, true,
         "No Profile chosen so finished", 0},
        {"wizard question answered Cancel",
         [&](AppStation& a) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey(), "SettingsVersion", "2");
             a.boxes->answer = [](const std::string&, int32_t) { return int32_t{MsgBoxResult::vbCancel}; };
         },
         true, "Loading Profile 'Demo' into Tavona Library", 1},
        {"playout settings unusable without dialogs",
         [&](AppStation& a) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey(), "DataLocation",
                                         a.logs.file("none"));
         },
         false, "Tavona Library - CheckSettings", 1},
        {"audio-store locations unusable without dialogs",
         [&](AppStation& a) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey("Clipdeck"), "Location1",
                                         a.logs.file("none"));
         },
         false, "Clipdeck Library - CheckSettings", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStation app;
        c.arrange(app);
        // Already on, so the opening line is written and indents.
        TraceCapture capture(10);
        EXPECT_FALSE(InitialiseTavona({}, c.interactive, ProgramRootKey));
        EXPECT_EQ(traceIndent(), c.indent);
        std::ifstream trace(capture.File());
        std::string line;
        std::string last;
        while (std::getline(trace, line)) {
            last = line;
        }
        // Trace lines end in CR LF and getline removes only the LF. Searching for the text with
        // its CR ties it to the end of the line while leaving open whatever stands before it. A
        // trace without lines leaves last empty and fails here.
        EXPECT_NE(last.find(std::string(c.lastLine) + "\r"), std::string::npos) << last;
    }
}

TEST(InitialiseTavona, WizardShowsForOldProfilesOrTheSwitchOnInteractiveStarts) {
    struct Case {
        const char* version;
        const char* option;
        bool interactive;
        int shown;
    };
    const Case cases[] = {
        {"3", "", true, 0},
        {"2.9", "", true, 1},
        {"3", "/SETUPWIZARD", true, 1},
        {"3", "/setupwizard", true, 1},
        {"2", "", false, 0},
        {"3", "/SETUPWIZARD", false, 0},
    };
    // Static, so that the wizard below can count in it without a capture; set to 0 before each
    // start.
    static int shown = 0;
    installSetupWizard([] {
        ++shown;
        // True reports the wizard as completed, so no question follows and the list of prompts
        // must stay empty.
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.option);
        AppStation app;
        // Overwrites the version after the station was built: 2.9 is below 3 and brings the wizard
        // up, while 3 needs the switch, in capitals or small letters. In a start that is not
        // interactive, neither does.
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, TavonaProfiles::key("Demo"), "SettingsVersion",
                                    c.version);
        app.commandLine({"/Profile=Demo", c.option});
        shown = 0;
        EXPECT_TRUE(initialise(c.interactive));
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(app.boxes->prompts.empty());
    }
    installSetupWizard(nullptr);
}

TEST(InitialiseTavona, WithoutTheWizardTheAnswerDecidesWhetherItIsOfferedAgain) {
    for (const int32_t answer : {MsgBoxResult::vbYes, MsgBoxResult::vbNo}) {
        SCOPED_TRACE(answer);
        AppStation app;
        const std::string key = TavonaProfiles::key("Demo");
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, "SettingsVersion", "2");
        app.boxes->answer = [answer](const std::string&, int32_t) { return answer; };
        // Yes and No both let the start go on, unlike Cancel; they differ in the stored version.
        // No stores 3, so the wizard is no longer due; Yes leaves 2, so it still is.
        EXPECT_TRUE(initialise());
        EXPECT_TRUE(app.boxes->asked("Do you want the Setup Wizard"));
        TavonaSettings stored;
        bool ok = false;
        stored.LoadProfile("Demo", ok);
        EXPECT_FLOAT_EQ(stored.SettingsVersion, answer == MsgBoxResult::vbNo ? 3.0f : 2.0f);
    }
}

// A fresh install: no profile at all. The chooser's answer for the first profile is made into a profile
// and the setup wizard follows; declining ends the start-up with a message that says why.
TEST(InitialiseTavona, WithoutAnyProfileTheFirstIsMadeOrTheEndIsExplained) {
    // Answers the chooser with a preset name, empty for declining, and keeps each list it was
    // offered.
    struct FirstProfile : PlayoutDialogs {
        std::string name;
        std::vector<std::vector<std::string>> offered;
        std::string chooseProfile(const std::vector<std::string>& names) override {
            offered.push_back(names);
            return name;
        }
    };
    static int wizards = 0;
    ensureQtApp(true);
    for (const char* name : {"", "Studio One"}) {
        SCOPED_TRACE(name);
        // No AppStation here, since it comes with a profile; that is why the seams are set by hand
        // below.
        TempRegistry empty;
        // Undone however the round ends, a failed assertion included, so that no seam outlives the test.
        struct Restore {
            // Because restore is declared after empty, it is destroyed first, and TerminateTavona
            // still has the temporary registry.
            ~Restore() {
                TerminateTavona();
                gProfileName.clear();
                setMessageBoxPresenter(nullptr);
                PlayoutDialogs::install(nullptr);
                setScreenHeightSource(nullptr);
                installSetupWizard(nullptr);
            }
        } restore;
        installSetupWizard([] {
            ++wizards;
            // False means not finished, which leads to the question that the boxes answer with
            // Cancel. So the round that makes a profile fails as well, only later.
            return false;
        });
        setScreenHeightSource([] { return 1080; });
        auto chooser = std::make_shared<FirstProfile>();
        chooser->name = name;
        PlayoutDialogs::install(chooser);
        auto boxes = std::make_shared<ScriptedBoxes>();
        boxes->answer = [](const std::string&, int32_t) { return int32_t{MsgBoxResult::vbCancel}; };
        setMessageBoxPresenter(boxes);
        // Takes arguments as main gets them, a count of 1 and a null pointer after the name. No
        // /Profile is given, so the chooser is asked.
        App().initialise(1, std::array<char*, 2>{const_cast<char*>("TavonaHub3"), nullptr}.data());
        wizards = 0;
        EXPECT_FALSE(initialise());
        // The outer braces hold one call, the inner ones no names: the chooser is asked once and
        // offered an empty list.
        EXPECT_EQ(chooser->offered, std::vector<std::vector<std::string>>{{}});
        if (*name == 0) {
            EXPECT_TRUE(TavonaProfiles::names().empty());
            EXPECT_EQ(wizards, 0);
            ASSERT_EQ(boxes->prompts.size(), 1u);
            // rfind with position 0 looks only at the start, so a result of 0 means the message
            // begins with this text, and more may follow.
            EXPECT_EQ(boxes->prompts[0].rfind(ProductName +
                                                  " cannot start: there is no Tavona profile on this "
                                                  "computer yet.\n\nStart " +
                                                  ProductName + " again to name the first profile.",
                                              0),
                      0u)
                << boxes->prompts[0];
        } else {
            EXPECT_EQ(TavonaProfiles::names(), std::vector<std::string>{name});
            EXPECT_EQ(wizards, 1);
            // The wizard was not finished; Cancel at its question ends the start-up, as for any profile.
            EXPECT_TRUE(boxes->asked("Do you want the Setup Wizard"));
        }
    }
}

TEST(InitialiseTavona, PlayersSwitchOverridesOnlyWithANumberAboveZero) {
    const struct {
        const char* arg;
        // 2 is the number the station has without the switch; it stays wherever the switch gives
        // no number above zero.
        int16_t players;
    } cases[] = {{"/PLAYERS=5", 5},
                 {"/players=4", 4},
                 {"/PLAYERS=0", 2},
                 {"/PLAYERS=", 2},
                 {"/PLAYERS=abc", 2},
                 {"/PLAYERS=-3", 2},
                 {"", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        AppStation app;
        app.commandLine({"/Profile=Demo", c.arg});
        ASSERT_TRUE(initialise());
        EXPECT_EQ(gAudioSettings->NumberPlayers, c.players);
    }
}

TEST(InitialiseTavona, ProfileSwitchForcesTheProfileAndKeepsBlanksInItsName) {
    DemoStationOptions options = FixtureStation::smallOptions();
    options.profile = "My Studio";
    const struct {
        std::vector<std::string> args;
        const char* profile; // "" = start-up ends
    } cases[] = {
        {{"/Profile=My Studio"}, "My Studio"},     // as the shell hands over /Profile="My Studio"
        {{"/profile=my studio"}, "My Studio"},     // stored spelling, any case
        {{"/Profile=\"My Studio\""}, "My Studio"}, // quotes kept by the caller
        {{"/Profile=My"}, ""},                     // the value ends at the blank: no such profile
        {{}, "My Studio"},                         // not forced: the only profile is chosen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        AppStation app(options);
        app.commandLine(c.args);
        // The expected name also carries the expected result: with "" the start must fail and
        // gProfileName must be empty.
        EXPECT_EQ(initialise(), *c.profile != '\0');
        EXPECT_EQ(gProfileName, c.profile);
    }
}

TEST(CheckScreenResolution, HeightsDecideBetweenRefusalQuestionAndNothing) {
    // The heights sit on both sides of the limits: below 590 the start is refused, from 590 to 699
    // the question is asked, and from 700 on nothing is shown.
    const struct {
        int32_t height;
        bool ok;
        const char* box;
    } cases[] = {{589, false, "You must have your display"},
                 {590, true, "Korrin strongly recommend"},
                 {699, true, "Korrin strongly recommend"},
                 {700, true, ""},
                 {1080, true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        AppStation app;
        EXPECT_EQ(CheckScreenResolution(c.height, ProgramRootKey), c.ok);
        ASSERT_EQ(app.boxes->prompts.size(), *c.box ? 1u : 0u);
        if (*c.box) {
            EXPECT_TRUE(app.boxes->asked(c.box));
            // Where to change it is the desktop's display settings; there is no Windows Control Panel here.
            EXPECT_NE(
                app.boxes->prompts[0].find("You can change this in your desktop's display settings\n\n"),
                std::string::npos)
                << app.boxes->prompts[0];
        }
    }
}

TEST(CheckScreenResolution, AnsweringNoStopsTheQuestion) {
    AppStation app;
    app.boxes->answer = [](const std::string&, int32_t) { return int32_t{MsgBoxResult::vbNo}; };
    EXPECT_TRUE(CheckScreenResolution(600, ProgramRootKey));
    // A missing value would read as 0, so 1 shows that the answer was stored. The second call, at
    // the same height, then asks nothing, and the count below stays at 1 for both calls.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_CURRENT_USER, ProgramRootKey, "ResolutionRecommendation", 0), 1);
    EXPECT_TRUE(CheckScreenResolution(600, ProgramRootKey));
    EXPECT_EQ(app.boxes->prompts.size(), 1u);
    const std::string& prompt = app.boxes->prompts[0];
    EXPECT_NE(prompt.find("higher\n\nYou can change"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("next time you start Tavona v3 Voice Hub?"), std::string::npos) << prompt;
}

} // namespace
