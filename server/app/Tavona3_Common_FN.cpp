#include "server/app/Tavona3_Common_FN.h"

#include "platform/playout/AudioSettings.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/RegistryStore.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/SetupWizardSeam.h"
#include "server/general/krGeneral.h"
#include "widgets/localisation/LocalisationFN.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <utility>

namespace {

constexpr int32_t kDirectoryApplicationType = 4;
constexpr int32_t kDirectoryOptions = 7;

std::function<int32_t()> g_screenHeight;
std::function<bool()> g_stopRequested;
std::vector<std::string> g_startUpHistory;

bool stopRequested() {
    return g_stopRequested && g_stopRequested();
}

int32_t screenHeightPixels() {
    if (g_screenHeight) {
        return g_screenHeight();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

// "Exits with" a line: traced with outdent, and the start-up fails.
bool exitWith(const std::string& line) {
    DebugLog(line, dbmNormal, krOutdent);
    return false;
}

// The number of a parameter's text (its leading number, rounded halves to even); 0 when there is none.
double numberOf(const std::string& text) {
    size_t end = 0;
    try {
        const double value = std::stod(text, &end);
        return std::isfinite(value) ? std::nearbyint(value) : 0;
    } catch (...) {
        return 0;
    }
}

void saveProfile(TavonaSettings& settings, const std::string& name) {
    bool ok = false;
    settings.SaveProfile(name, ok);
}

// A step of the start-up shows its caption and traces its line, which is the caption unless it says more.
struct Step {
    const StatusLabel& statusLabel;
    void operator()(const std::string& caption, const std::string& line = {}) const {
        if (statusLabel) {
            statusLabel(caption);
        }
        DebugLog(line.empty() ? caption : line, dbmNormal, krNoIndent);
    }
};

// A signal asked between two steps: the start-up ends with its own closing line.
bool endedOnRequest() {
    if (!stopRequested()) {
        return false;
    }
    exitWith("Unload requested so finished");
    return true;
}

// Whether a person is there to answer: with a display a box asks; headless nobody does.
bool canAsk() {
    return hasMessageBoxPresenter();
}

// A name or path as the messages quote it.
std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// What stands where the profile names a folder that the start needs.
std::string folderProblem(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::exists(folder, ec) ? "is not a folder" : "does not exist";
}

std::string profileList(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names) {
        list += (list.empty() ? "" : ", ") + inQuotes(n);
    }
    return list;
}

// A store that cannot be opened reads as empty: the program would take it for a computer without profiles and
// offer to make one. It says what stops it and leaves the store as it is.
bool configurationStoreOpens() {
    const auto failure = RegistryStore::openFailure();
    if (!failure) {
        return true;
    }
    const std::string where = failure->path.empty() ? RegistryStore::folder() : failure->path;
    DebugLog("Configuration store " + where + " cannot be opened: " + failure->reason, dbmNormal, krNoIndent);
    MsgBox(ProductName + " cannot open its configuration store (the profiles and their settings):\n\n" +
               where + ": " + failure->reason +
               "\n\nNothing was changed. Make the store's folder readable and writable for this user, "
               "or start with TAVONA_DATA_DIR naming another data folder.",
           MsgBoxStyle::vbCritical | MsgBoxStyle::vbOKOnly, App().Title);
    return exitWith("Configuration store cannot be opened so finished");
}

// The profile's user directory is gone from its folder: a new, empty one refuses every login until users are
// added, so only the operator may make it; headless the start ends and says so.
bool newDirectoryAgreed(const std::string& name, const std::string& folder) {
    DebugLog("User directory " + folder + " is missing", dbmNormal, krNoIndent);
    const std::string missing = "the user directory of the profile " + inQuotes(name) +
                                " is missing: " + inQuotes(folder) + " holds no " +
                                DirectoryInterface::kFileName + ".";
    if (!canAsk()) {
        ReportStartFailure(missing, "Put the directory back there, or start " + ProductName +
                                        " with a display to make a new, empty one (with no users).");
        return false;
    }
    return MsgBox("The user directory of the profile " + inQuotes(name) + " is missing:\n" + folder +
                      "\n\nMake a new, empty user directory there? Nobody can log in until users are added "
                      "with tavona-users.\n\nNo ends this start, so that the directory can be put back.",
                  MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo | MsgBoxStyle::vbDefaultButton2,
                  App().Title) == MsgBoxResult::vbYes;
}

// The profile forced on the command line or chosen by the operator, into gProfileName.
bool chooseProfile(const std::string& commandLine) {
    const std::string forced = GetParameterValue(commandLine, "/Profile", "=", false, " ");
    DebugLog("Getting Profile Name" + (forced.empty() ? std::string() : " (Forcing '" + forced + "')"),
             dbmNormal, krNoIndent);
    // A forced name with "\" or a control character would address another registry key.
    if (!forced.empty() && !TavonaProfiles::isValidName(forced)) {
        ReportStartFailure("/Profile names " + inQuotes(forced) + ", which cannot be the name of a profile.",
                           "A profile's name holds no \"\\\" and no control character.");
        return exitWith("Forced Profile name is not valid so finished");
    }
    gProfileName = gTavonaLibrary->ChooseProfile(forced, true);
    if (gProfileName.empty()) {
        const std::vector<std::string> names = TavonaProfiles::names();
        if (!forced.empty()) {
            // A mistyped name would otherwise end the start without a word.
            ReportStartFailure("there is no profile " + inQuotes(forced) + " on this computer.",
                               names.empty() ? "There is no profile at all yet: start " + ProductName +
                                                   " without /Profile to name the first one."
                                             : "Its profiles: " + profileList(names) +
                                                   ". Name one of them with /Profile=.");
        } else if (names.empty()) {
            // The operator declined to make the first profile, or nobody was there to name it.
            ReportStartFailure("there is no Tavona profile on this computer yet.",
                               canAsk() ? "Start " + ProductName + " again to name the first profile."
                                        : "Naming the first profile needs a display: start " + ProductName +
                                              " on a desktop (or with DISPLAY naming an X server) and answer "
                                              "its windows, or build the demo station with its profile "
                                              "with tavona-demo.");
        } else if (!canAsk()) {
            ReportStartFailure("there are several profiles (" + profileList(names) + ") and none was named.",
                               "Name one of them with /Profile=.");
        }
        return exitWith("No Profile chosen so finished");
    }
    if (endedOnRequest()) {
        return false;
    }
    if (!TavonaProfiles::isValidName(gProfileName)) {
        gProfileName.clear();
        return exitWith("Profile name is not valid so finished");
    }
    return true;
}

// An old profile, or the switch, shows the setup wizard; false when the question after a wizard not
// completed was cancelled.
bool offerSetupWizard(TavonaSettings& settings, const std::string& name) {
    if (!(settings.SettingsVersion < 3.0f ||
          GeneralUtility.StartupOptions.find("/SETUPWIZARD") != std::string::npos)) {
        return true;
    }
    if (DisplaySetupWizard()) {
        // "Production Use" makes no station database, while the wizard's summary speaks of selecting one.
        if (settings.StationMode == TavonaSettings::smNone) {
            g_startUpHistory.push_back(
                "The setup wizard made no station database (the role \"Production Use\" "
                "has none): clients can select only station databases already in " +
                settings.DataFolder());
        }
        return true;
    }
    const int32_t answer = MsgBox("Do you want the Setup Wizard to be shown next time you start Tavona?",
                                  MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNoCancel, App().Title);
    if (answer == MsgBoxResult::vbCancel) {
        return false;
    }
    if (answer == MsgBoxResult::vbNo) {
        settings.SettingsVersion = 3.0f;
        saveProfile(settings, name);
    }
    return true;
}

// What a settings check of the playout system leads to, as its result says: 1 failed (the check's dialog,
// when dialogs may be shown), 2 good, 3 found and saved; anything else nothing.
struct SettingsCheck {
    const char* dialogCaption;
    // Shows the check's dialog; true when it was confirmed.
    std::function<bool()> showDialog;
    // Why the start cannot go on: said when the dialog could not be shown, or was confirmed without what the
    // start needs (shown tells which, for the remedy).
    std::function<void(bool shown)> reportUnusable;
    // After a confirmed dialog: what the start needs is still missing, and the line it then exits with.
    std::function<bool()> stillMissing;
    const char* missingLine;
    // After a confirmed dialog, before the profile is saved; may be empty.
    std::function<void()> confirmed;
    std::function<void()> save;
};

bool followSettingsCheck(const Step& step, int32_t result, bool bInteractive, const SettingsCheck& check) {
    switch (result) {
    case 1:
        if (!bInteractive) {
            return false;
        }
        step(check.dialogCaption, "Failed - Displaying Settings");
        if (!check.showDialog()) {
            // Headless the dialog could not be shown, so nobody cancelled it: the start says what is wrong.
            if (!canAsk()) {
                check.reportUnusable(false);
            }
            return exitWith("Cancelled so finished");
        }
        if (check.stillMissing()) {
            check.reportUnusable(true);
            return exitWith(check.missingLine);
        }
        if (check.confirmed) {
            check.confirmed();
        }
        DebugLog("Saving Profile", dbmNormal, krNoIndent);
        check.save();
        break;
    case 2:
        DebugLog("Settings OK", dbmNormal, krNoIndent);
        break;
    case 3:
        DebugLog("Discovered - Saving Profile", dbmNormal, krNoIndent);
        check.save();
        break;
    default:
        break;
    }
    return true;
}

bool checkTavonaSettings(const Step& step, TavonaSettings& settings, const std::string& name,
                         bool bInteractive) {
    int32_t result = 0;
    gTavonaLibrary->CheckSettings(true, false, result);
    return followSettingsCheck(
        step, result, bInteractive,
        {.dialogCaption = "Displaying Tavona Settings",
         .showDialog =
             [] {
                 bool confirmed = false;
                 gTavonaLibrary->ShowSettingsDialog(confirmed);
                 return confirmed;
             },
         .reportUnusable =
             [&](bool shown) {
                 ReportStartFailure(
                     settings.DataLocation.empty()
                         ? "the profile " + inQuotes(name) +
                               " has no data location (the folder of its station databases)."
                         : "the data location of the profile " + inQuotes(name) + ", " +
                               inQuotes(settings.DataLocation) + ", " + folderProblem(settings.DataLocation) +
                               ".",
                     shown ? "Start " + ProductName +
                                 " again and choose the data location in its Tavona Settings."
                           : "Put the folder back, or start " + ProductName +
                                 " with a display to choose the data location in its Tavona Settings.");
             },
         .stillMissing = [&] { return settings.DataLocation.empty(); },
         .missingLine = "No Data location so finished",
         .confirmed = nullptr,
         .save = [&] { saveProfile(settings, name); }});
}

// The switch's number of players, when above zero and within 16 bits, replaces the profile's.
void overrideNumberOfPlayers() {
    const double players =
        numberOf(GetParameterValue(GeneralUtility.StartupOptions, "/PLAYERS", "=", false, " "));
    if (players > 0 && players <= 32767 && static_cast<int16_t>(players) != gAudioSettings->NumberPlayers) {
        DebugLog("Overriding NumberPlayers to " + std::to_string(static_cast<int32_t>(players)), dbmNormal,
                 krNoIndent);
        gAudioSettings->NumberPlayers = static_cast<int16_t>(players);
    }
}

// The clipdeck is loaded and checked here only; the playout interface makes its own.
bool openClipdeck(const Step& step, const std::string& name, bool bInteractive) {
    step("Creating Clipdeck Interface");
    auto clipdeck = std::make_shared<ClipdeckInterface>();
    clipdeck->LoadOption = 0;
    step("Loading Clipdeck Profile", "Loading Profile '" + name + "' into Clipdeck Interface");
    clipdeck->LoadProfile(name);
    step("Checking Clipdeck Settings", "Clipdeck Library - CheckSettings");
    int32_t check = 0;
    clipdeck->CheckSettings(check);
    return followSettingsCheck(
        step, check, bInteractive,
        {.dialogCaption = "Displaying Clipdeck Locations",
         .showDialog = [&] { return clipdeck->LocationsDialog(); },
         .reportUnusable =
             [&](bool shown) {
                 const std::string primary = clipdeck->Location(1);
                 ReportStartFailure(
                     primary.empty() ? "the profile " + inQuotes(name) + " has no audio store location."
                                     : "the primary audio location of the profile " + inQuotes(name) + ", " +
                                           inQuotes(primary) + ", " + folderProblem(primary) + ".",
                     shown
                         ? "Start " + ProductName + " again and choose the audio store's folder."
                         : "Put the audio store back there, or start " + ProductName +
                               " with a display to choose its folder (or to make a new, empty store there).");
             },
         .stillMissing = [&] { return clipdeck->Location(1).empty(); },
         .missingLine = "No primary Audio location so finished",
         .confirmed =
             [&] {
                 for (const auto& folder : clipdeck->RemadeLocations()) {
                     g_startUpHistory.push_back("Audio store location " + folder +
                                                " was missing: a new, empty one was made there");
                 }
             },
         .save = [&] { clipdeck->SaveProfile(name); }});
}

} // namespace

void ReportStartFailure(const std::string& why, const std::string& remedy) {
    // Ended on request, the start owes nobody a reason.
    if (stopRequested()) {
        return;
    }
    const std::string text = ProductName + " cannot start: " + why;
    // Headless the message box itself goes to the trace and to standard error; with a display, the box's
    // words go there too, for whoever started the program from a terminal or a service.
    if (canAsk()) {
        DebugLog(text, dbmNormal, krNoIndent);
        std::cerr << App().Title << ": " << text << std::endl;
    }
    MsgBox(text + (remedy.empty() ? "" : "\n\n" + remedy), MsgBoxStyle::vbCritical | MsgBoxStyle::vbOKOnly,
           App().Title);
}

std::string ProgramFolder() {
    std::string base = App().Path;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

std::vector<std::string> TakeStartUpHistory() {
    return std::exchange(g_startUpHistory, {});
}

void setScreenHeightSource(std::function<int32_t()> source) {
    g_screenHeight = std::move(source);
}

void setStopRequestSource(std::function<bool()> source) {
    g_stopRequested = std::move(source);
}

bool CheckScreenResolution(int32_t heightPixels, const std::string& strRegKey) {
    if (heightPixels < 590) {
        DebugLog("VERY Low Screen resolution", dbmNormal, krNoIndent);
        MsgBox("You must have your display set to at least 800x600 to use " + ProductName +
                   "\n\nYou can change this in your desktop's display settings\n\n"
                   "Korrin strongly recommend you use a resolution of 1024x768 or higher",
               MsgBoxStyle::vbCritical | MsgBoxStyle::vbOKOnly, App().Title);
        return false;
    }
    if (heightPixels < 700 &&
        RegistryUtility.ReadDWORD(HKEY_CURRENT_USER, strRegKey, "ResolutionRecommendation", 0) == 0) {
        DebugLog("Low Screen resolution", dbmNormal, krNoIndent);
        const int32_t answer =
            MsgBox("Korrin strongly recommend you use a resolution of 1024x768 or higher\n\n"
                   "You can change this in your desktop's display settings\n\n"
                   "Do you want to see this message next time you start " +
                       ProductName + "?",
                   MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo, App().Title);
        if (answer == MsgBoxResult::vbNo) {
            RegistryUtility.WriteDWORD(HKEY_CURRENT_USER, strRegKey, "ResolutionRecommendation", 1);
        }
    }
    return true;
}

bool InitialiseTavona(const StatusLabel& statusLabel, bool bInteractive, const std::string& strRegKey) {
    const Step step{statusLabel};
    const auto level = [] { return static_cast<int32_t>(cGeneralUtility::DebugLevel); };

    g_startUpHistory.clear();
    DebugLog("Started InitialiseTavona", dbmNormal, krIndent);
    InitialiseDebugLevel();

    const std::string commandLine = App().Command;
    GeneralUtility.StartupOptions = AnsiText::upper(commandLine) + " ";
    DebugLog("Read StartupOptions " + GeneralUtility.StartupOptions, dbmNormal, krNoIndent);

    if (!configurationStoreOpens()) {
        return false;
    }

    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, strRegKey, "InstallationPath", App().Path);
    DebugLog("Written InstallationPath " + App().Path, dbmNormal, krNoIndent);

    InitLocalisation();

    // A failed resolution check ends without the outdent, as the check's own trace line stands alone.
    if (!CheckScreenResolution(screenHeightPixels(), strRegKey) || endedOnRequest()) {
        return false;
    }

    step("Creating Tavona Libraries");
    gTavonaLibrary = std::make_shared<TavonaLibraries>();
    gTavonaLibrary->DebugLevel = level();
    gTavonaLibrary->LibraryFlag = false;

    if (!chooseProfile(commandLine)) {
        return false;
    }
    const std::string name = gProfileName;
    DebugLog("Profile Chosen: '" + name + "'", dbmNormal, krNoIndent);

    const std::shared_ptr<TavonaSettings> settings = gTavonaLibrary->Settings();
    step("Loading Profile '" + name + "'", "Loading Profile '" + name + "' into Tavona Library");
    bool ok = false;
    settings->LoadProfile(name, ok);
    // A step that may not show its dialog just ends, with no line of its own and no outdent.
    if (!ok && !bInteractive) {
        return false;
    }
    if (bInteractive && !offerSetupWizard(*settings, name)) {
        return false;
    }

    if (endedOnRequest()) {
        return false;
    }
    step("Checking Tavona Settings", "Tavona Library - CheckSettings");
    if (!checkTavonaSettings(step, *settings, name, bInteractive)) {
        return false;
    }

    if (endedOnRequest()) {
        return false;
    }
    step("Creating Directory Interface", "Creating Korrin Directory Interface");
    gDirectory = std::make_shared<DirectoryInterface>();
    gDirectory->DebugLevel = level();
    gDirectory->Profile = name;
    gDirectory->ApplicationType = kDirectoryApplicationType;
    gDirectory->ProductName = ProductName;
    gDirectory->Options = kDirectoryOptions;
    step("Opening Korrin Directory", "Opening Default Directory");
    const std::string directoryFolder = gDirectory->DirectoryLocation();
    const bool directoryMissing = gDirectory->DefaultDirectoryMissing();
    if (directoryMissing && !newDirectoryAgreed(name, directoryFolder)) {
        return exitWith("Failed so finished");
    }
    bool failed = true;
    gDirectory->OpenDefaultDirectory(true, failed);
    if (failed) {
        ReportStartFailure(directoryFolder.empty()
                               ? "the profile " + inQuotes(name) + " has no user directory."
                               : "the user directory of the profile " + inQuotes(name) + " in " +
                                     inQuotes(directoryFolder) +
                                     " cannot be opened: " + gDirectory->OpenError() + ".",
                           directoryFolder.empty()
                               ? "Start " + ProductName + " with a display and /SETUPWIZARD to set it up."
                               : "");
        return exitWith("Failed so finished");
    }
    if (directoryMissing) {
        g_startUpHistory.push_back("User directory " + directoryFolder +
                                   " was missing: a new, empty one was made there");
    }
    int32_t registered = 0;
    gDirectory->Applications().Register(kDirectoryApplicationType, &App(), registered);
    gTavonaLibrary->Directory(gDirectory);

    if (endedOnRequest()) {
        return false;
    }
    step("Creating Audio Settings Interface");
    gAudioSettings = std::make_shared<AudioSettings>();
    gAudioSettings->DebugLevel = level();
    step("Loading Audio Settings Profile", "Loading Profile '" + name + "' into Audio Settings Interface");
    gAudioSettings->LoadProfile(name, ok);
    if (!ok && !bInteractive) {
        return false;
    }
    overrideNumberOfPlayers();

    if (!openClipdeck(step, name, bInteractive) || endedOnRequest()) {
        return false;
    }

    step("Creating Playout Interfaces", "Creating Playout Interface");
    const auto playout = std::make_shared<PlayoutInterface>();
    step("Creating Playout Interface (General)");
    gPlayoutGeneral = playout;
    gPlayoutGeneral->DebugLevel = level();
    gPlayoutGeneral->Library(gTavonaLibrary);
    step("Creating Playout Interface (Audio)");
    gPlayoutAudio = playout;
    gPlayoutAudio->DebugLevel = level();
    gPlayoutAudio->AudioSettings(gAudioSettings);
    int32_t initialised = 0;
    gPlayoutAudio->Initialise(initialised);
    step("Creating Playout Interface (Logging)");
    gPlayoutLogging = playout;
    gPlayoutLogging->DebugLevel = level();

    DebugLog("Finished OK", dbmNormal, krOutdent);
    return true;
}

void TerminateTavona() {
    DebugLog("Starting TerminateTavona", dbmNormal, krIndent);
    // Each release goes ahead even when an earlier one failed, so nothing is left open.
    const auto step = [](const char* what, const std::function<void()>& release) {
        try {
            release();
        } catch (const std::exception& e) {
            ReportProblem(std::string("closing ") + what, e.what(), true);
        }
    };
    if (gStationDatabase) {
        step("the station database", [] {
            DebugLog("Closing Station Database", dbmNormal, krNoIndent);
            int32_t result = 0;
            gStationDatabase->Close(result);
        });
        gStationDatabase.reset();
    }
    if (gPlayoutLogging) {
        DebugLog("Closing Playout Interface (Logging)", dbmNormal, krNoIndent);
        gPlayoutLogging.reset();
    }
    if (gPlayoutAudio) {
        DebugLog("Closing Playout Interface (Audio)", dbmNormal, krNoIndent);
        gPlayoutAudio.reset();
    }
    if (gPlayoutGeneral) {
        DebugLog("Closing Playout Interface (General)", dbmNormal, krNoIndent);
        gPlayoutGeneral.reset();
    }
    if (gAudioSettings) {
        DebugLog("Closing Audio Settings Interface", dbmNormal, krNoIndent);
        gAudioSettings.reset();
    }
    if (gDirectory) {
        step("the directory", [] {
            DebugLog("Logging out of Korrin Directory", dbmNormal, krNoIndent);
            gDirectory->Logout();
            int32_t result = 0;
            gDirectory->Applications().Unregister(kDirectoryApplicationType, &App(), result);
            DebugLog("Closing Korrin Directory Database", dbmNormal, krNoIndent);
            gDirectory->CloseDirectory(result);
            DateTimeUtility.Wait(0.3);
            DebugLog("Closing Korrin Directory Interface", dbmNormal, krNoIndent);
        });
        gDirectory.reset();
    }
    if (gTavonaLibrary) {
        DebugLog("Closing Tavona Libraries", dbmNormal, krNoIndent);
        gTavonaLibrary.reset();
    }
    DebugLog("Finished TerminateTavona", dbmNormal, krOutdent);
}
