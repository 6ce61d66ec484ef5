/*
 * Runs a modal dialog that asks for a station's name, folders and role and applies the answers to
 * the current profile. The constructor builds the pages once and wires the wizard frame's events;
 * DisplaySetupWizard then has LoadWizard fill the fields from the profile and the registry before
 * it starts the dialog. Going forward, a page is checked as it is left, the summary is written
 * when its page appears, and the finish page applies the settings. The store's folders live in
 * m_clipdeck as well as in their text box, so takeClipdeckLocation must run before anything reads
 * them from the object. A failed apply brings the operator back to an earlier page with the
 * buttons usable again.
 */
#include "server/app/wizard/frmSetupWizard.h"

#include "platform/db/Database.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cControlUtility.h"
#include "platform/utility/cDialogUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/wizard/cWizardManager.h"
#include "server/general/krGeneral.h"
#include "server/station/DAO_DatabaseFunctions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace {

// Line ends used in the texts handed to the wizard and in the stored summary; buildSummary takes
// the carriage returns out again for its text box.
const std::string kCrLf = "\r\n";
const std::string kWizardKey = "Software\\Korrin\\Tavona v3\\SetupWizard";

// The number does three jobs: it is the button's id in m_roles, the case label in buildSummary and
// ApplyWizardSettings, and the "Role" value kept in the registry. Renumbering a role would
// therefore change the meaning of values already stored. 0 is reserved for "no role chosen".
struct RoleInfo {
    int32_t number;
    const char* option;
    const char* caption;
    const char* description;
    const char* descriptionLabel;
};

// The table's order is the order on the page, since buildPages adds the buttons as it walks
// through it. The '&' in a caption marks the access key, and the summary shows the caption without
// it.
const RoleInfo kRoles[] = {
    {1, "optOnAirExclusive", "&On-Air Studio - always 'On-Air'",
     "This is the only Studio that is live 'On-Air' - other studios are used for production/show prep.",
     "lblOnAirExclusiveSummary"},
    {2, "optOnAirShared", "On-Air &Studio - not always 'On-Air'",
     "This studio is used 'On-Air', but others are also used regularly.", "lblRipCDSummary"},
    {3, "optProduction", "&Production Use - never 'On-Air'",
     "This computer is never used 'On-Air', but is used to prepare shows or for production purposes.",
     "lblProductionSummary"},
    {4, "optAdministration", "&Administration Computer",
     "This computer is used for administration - i.e. maintaining the Clipdeck or for Scheduling.",
     "lblAdministrationSummary"},
};

// A static inside a function is created at its first use, so a source can be set at any time
// without depending on the order in which globals are initialised.
std::function<int32_t()>& charsetSource() {
    static std::function<int32_t()> source;
    return source;
}

// The design's default folders sit on the default drive ("<drive>:\Korrin\Tavona"); here every drive maps
// into the program data folder (docs/linux.md).
std::string driveFolder(const std::string& /*drive*/, const std::string& folder) {
    return LinuxFolders::dataFolder() + "/" + folder;
}

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

std::string trimmed(const QLineEdit* box) {
    return AnsiText::trim(text(box));
}

void warn(const std::string& message) {
    MsgBox(message, MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly, App().Title);
}

// A relative folder names another place from each working folder the program starts in (a desktop launcher
// starts it in the home folder), so the station made there would not be found again.
bool isRelative(const std::string& folder) {
    // An empty folder also counts as relative, so callers test for empty first to give the better
    // message. "~/Tavona" is relative too, as nothing here expands the tilde.
    return !std::filesystem::path(folder).is_absolute();
}

std::string notAbsolute(const std::string& what, const std::string& folder) {
    return "The folder for the '" + what + "', \"" + folder +
           "\", cannot be used: it is not an absolute path.\r\nPlease choose a different folder";
}

// The caption is taken by value and edited in place: "&On-Air Studio - always 'On-Air'" becomes
// "On-Air Studio - always 'On-Air'". Every '&' goes, so a caption could not show a literal one in
// the summary.
std::string withoutAccessKeys(std::string caption) {
    caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
    return caption;
}

// The hourglass while the apply step runs, the normal pointer again at every exit.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, and each set needs exactly one restore. A copy would
    // restore twice for one set, so copying is ruled out.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

// Hidden explicitly, because a plain child would otherwise appear together with the dialog, lying
// over the wizard frame.
QWidget* pageFrame(QWidget* parent, const char* name) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(name);
    frame->hide();
    return frame;
}

} // namespace

frmSetupWizard::frmSetupWizard(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSetupWizard");
    setWindowTitle(QStringLiteral("Tavona v3 Setup Wizard"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The desktop's font, as the program's other windows: the wizard lays out to fit its texts in it.

    m_wizard = new cWizardManager(this);
    m_wizard->WelcomeText("An Introduction to Korrin Wizarding");
    buildPages();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog takes the size its layout asks for and cannot be resized by hand, so it follows
    // when the content needs another size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_wizard);

    // cancel is passed on by reference: setting it in wizardLeavingPage is what keeps the page in
    // place.
    m_wizard->onLeavingPage = [this](int32_t page, int32_t direction, bool& cancel) {
        wizardLeavingPage(page, direction, cancel);
    };
    m_wizard->onPageShown = [this](int32_t page, int32_t direction) { wizardPageShown(page, direction); };
    m_wizard->onClosed = [this](bool finished) { wizardClosed(finished); };
}

frmSetupWizard::~frmSetupWizard() = default;

void frmSetupWizard::buildPages() {
    // Page 1: the station, one station or several, the computer's place.
    fraGeneral = pageFrame(this, "fraGeneral");
    auto* nameLabel = new QLabel(QStringLiteral("What is your &Station Name?"), fraGeneral);
    txtStationName = lineEdit(fraGeneral, "txtStationName");
    // The limit also matters in stationNameEdited, which cuts its filtered text to this same
    // maxLength.
    txtStationName->setMaxLength(200);
    nameLabel->setBuddy(txtStationName);
    auto* onlyLabel = new QLabel(
        QStringLiteral("Is this the only Station that you broadcast using this Computer?"), fraGeneral);
    optSingleStation = new QRadioButton(QStringLiteral("Yes, this is the only Station."), fraGeneral);
    optSingleStation->setObjectName("optSingleStation");
    optMultiStation = new QRadioButton(
        QStringLiteral("No, this broadcasts to different stations or is used for training."), fraGeneral);
    optMultiStation->setObjectName("optMultiStation");
    optSingleStation->setChecked(true);
    auto* stations = new QButtonGroup(fraGeneral);
    stations->addButton(optSingleStation);
    stations->addButton(optMultiStation);
    auto* computerLabel =
        new QLabel(QStringLiteral("What name best describes this Computers &location?"), fraGeneral);
    txtComputerName = lineEdit(fraGeneral, "txtComputerName");
    txtComputerName->setMaxLength(32);
    computerLabel->setBuddy(txtComputerName);
    auto* examples = new QLabel(
        QStringLiteral("(Examples are 'Studio 1', 'Production Studio' or 'Scheduling PC')"), fraGeneral);
    auto* general = new QVBoxLayout(fraGeneral);
    general->addWidget(nameLabel);
    general->addWidget(txtStationName);
    general->addSpacing(8);
    general->addWidget(onlyLabel);
    general->addWidget(optSingleStation);
    general->addWidget(optMultiStation);
    general->addSpacing(8);
    general->addWidget(computerLabel);
    general->addWidget(txtComputerName);
    general->addWidget(examples);
    general->addStretch(1);

    // Page 2: the folders.
    fraDataLocations = pageFrame(this, "fraDataLocations");
    txtDataLocation = lineEdit(fraDataLocations, "txtDataLocation");
    txtKRDirectoryLocation = lineEdit(fraDataLocations, "txtKRDirectoryLocation");
    txtClipdeckLocation = lineEdit(fraDataLocations, "txtClipdeckLocation");
    // Three Browse buttons on one page: each takes a letter of its own.
    cmdDataLocation = button(fraDataLocations, "cmdDataLocation", "B&rowse");
    cmdKRDirectoryLocation = button(fraDataLocations, "cmdKRDirectoryLocation", "Bro&wse");
    cmdClipdeckLocation = button(fraDataLocations, "cmdClipdeckLocation", "Brow&se");
    cmdAdvancedClipdeckLocation = button(fraDataLocations, "cmdAdvancedClipdeckLocation", "&Advanced");
    auto* locations = new QGridLayout(fraDataLocations);
    // Each folder takes two grid rows, the caption above its box. Row 2, the Clipdeck, has its
    // caption in grid row 4 and its box in grid row 5, which is why the Advanced button goes to
    // row 5, column 2, and the stretch to row 6. A fourth folder would have to move both.
    const auto addRow = [&](int row, const char* caption, QLineEdit* box, QPushButton* browse) {
        auto* label = new QLabel(QString::fromUtf8(caption), fraDataLocations);
        label->setBuddy(box);
        locations->addWidget(label, row * 2, 0, 1, 3);
        locations->addWidget(box, row * 2 + 1, 0);
        locations->addWidget(browse, row * 2 + 1, 1);
    };
    addRow(0, "&Data Location:", txtDataLocation, cmdDataLocation);
    addRow(1, "&Korrin Directory Location:", txtKRDirectoryLocation, cmdKRDirectoryLocation);
    addRow(2, "C&lipdeck Location:", txtClipdeckLocation, cmdClipdeckLocation);
    locations->addWidget(cmdAdvancedClipdeckLocation, 5, 2);
    // Tab follows the rows as they are read: each folder's box, then its buttons.
    QWidget* const rowOrder[] = {
        txtDataLocation,     cmdDataLocation,     txtKRDirectoryLocation,     cmdKRDirectoryLocation,
        txtClipdeckLocation, cmdClipdeckLocation, cmdAdvancedClipdeckLocation};
    for (size_t i = 1; i < std::size(rowOrder); ++i) {
        QWidget::setTabOrder(rowOrder[i - 1], rowOrder[i]);
    }
    locations->setRowStretch(6, 1);
    locations->setColumnStretch(0, 1);
    connect(cmdDataLocation, &QPushButton::clicked, this,
            [this] { browse(txtDataLocation, "Select the Data Location folder"); });
    connect(cmdKRDirectoryLocation, &QPushButton::clicked, this,
            [this] { browse(txtKRDirectoryLocation, "Select the Korrin Directory's folder"); });
    connect(cmdClipdeckLocation, &QPushButton::clicked, this,
            [this] { browse(txtClipdeckLocation, "Select the Clipdeck Location folder"); });
    // The typed folder is stored first, so the locations dialog starts from what the box shows.
    // The box is refreshed again when the dialog reports a change, because the number of locations
    // decides whether the box can be edited at all.
    connect(cmdAdvancedClipdeckLocation, &QPushButton::clicked, this, [this] {
        takeClipdeckLocation();
        ShowClipdeckLocation();
        if (m_clipdeck && m_clipdeck->LocationsDialog()) {
            ShowClipdeckLocation();
        }
    });

    // Page 3: the roles.
    fraRoles = pageFrame(this, "fraRoles");
    m_roles = new QButtonGroup(fraRoles);
    auto* roles = new QVBoxLayout(fraRoles);
    for (const RoleInfo& role : kRoles) {
        auto* option = new QRadioButton(QString::fromUtf8(role.caption), fraRoles);
        option->setObjectName(role.option);
        // With the role number as its id, checkedId() answers with the role directly and
        // button(role) finds the caption for the summary.
        m_roles->addButton(option, role.number);
        auto* description = new QLabel(QString::fromUtf8(role.description), fraRoles);
        description->setObjectName(role.descriptionLabel);
        description->setWordWrap(true);
        description->setContentsMargins(20, 0, 0, 6);
        roles->addWidget(option);
        roles->addWidget(description);
    }
    roles->addStretch(1);

    // Page 4: the summary.
    fraSummary = pageFrame(this, "fraSummary");
    txtSummary = new QPlainTextEdit(fraSummary);
    txtSummary->setObjectName("txtSummary");
    txtSummary->setReadOnly(true);
    txtSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The text area takes the button colour, so that it reads as information and not as a field to
    // fill in.
    QPalette face = txtSummary->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    txtSummary->setPalette(face);
    auto* summary = new QVBoxLayout(fraSummary);
    summary->addWidget(txtSummary);

    for (QLineEdit* box :
         {txtStationName, txtComputerName, txtDataLocation, txtKRDirectoryLocation, txtClipdeckLocation}) {
        // All five boxes share eventFilter, which selects the text on entry; for the Clipdeck box
        // it also stores the folder on exit.
        box->installEventFilter(this);
    }
    // QLineEdit sends textEdited before textChanged, so m_stationNameShown still holds the text
    // from before the edit while stationNameEdited runs. A setText from code sends only
    // textChanged, so the filter does not call itself and a name loaded from the registry is not
    // filtered.
    connect(txtStationName, &QLineEdit::textEdited, this, [this](const QString& t) { stationNameEdited(t); });
    // The box's own text, not the signal's: a change made while filtering is reported late with the old text.
    connect(txtStationName, &QLineEdit::textChanged, this,
            [this] { m_stationNameShown = txtStationName->text(); });
}

// Blocks until the dialog ends. The answer comes from m_cancelled, not from the result of exec(),
// and it is false as well when the wizard could not start.
bool frmSetupWizard::DisplaySetupWizard() {
    RoutineTrace trace("frmSetupWizard.DisplaySetupWizard");
    if (!LoadWizard()) {
        trace.exit("the wizard cannot start");
        return false;
    }
    exec();
    return !m_cancelled;
}

// Prepares a run from scratch, so the same dialog object can be shown more than once. Without a
// library, settings or a profile name it gives up before any field is touched.
bool frmSetupWizard::LoadWizard() {
    m_cancelled = false;
    m_finished = false;
    if (!gTavonaLibrary) {
        return false;
    }
    m_defaultDrive = FileUtility.DefaultDrive();
    m_settings = gTavonaLibrary->Settings();
    if (!m_settings || m_settings->ProfileName().empty()) {
        return false;
    }
    const std::string profile = profileName();
    const std::string key = TavonaProfiles::key(profile);

    txtStationName->setText(
        QString::fromStdString(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, "StationName", "")));
    txtComputerName->setText(
        QString::fromStdString(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, "ComputerName", "")));
    (m_settings->StationMode == TavonaSettings::smSeveralStations ? optMultiStation : optSingleStation)
        ->setChecked(true);

    // Three sources in falling order: the folder stored in the profile, one that FindDataLocation
    // turns up, and the default folder. The later ones are tried only when the earlier ones give
    // nothing.
    std::string data = m_settings->DataLocation;
    if (data.empty() && !m_settings->FindDataLocation(false, data)) {
        data = driveFolder(m_defaultDrive, "Korrin/Tavona");
    }
    txtDataLocation->setText(QString::fromStdString(data));

    m_clipdeck = std::make_unique<ClipdeckInterface>();
    m_clipdeck->LoadOption = 0;
    // The wizard sets the store up: its folders are made when it applies, not offered as a lost store.
    m_clipdeck->StoreExpected = false;
    m_clipdeck->LoadProfile(profile);
    // An empty first location is taken as the sign that the profile has no store yet, and then
    // every location is filled. Locations count from 1 and the found list from 0: with three
    // locations and one folder found, location 1 gets found[0] while 2 and 3 get the default
    // folder.
    if (m_clipdeck->Location(1).empty()) {
        std::vector<std::string> found;
        const bool any = m_clipdeck->FindLocations(false, found);
        for (int32_t i = 1; i <= m_clipdeck->LocationCount(); ++i) {
            const bool have = any && static_cast<size_t>(i) <= found.size();
            m_clipdeck->Location(i, have ? found[static_cast<size_t>(i - 1)]
                                         : driveFolder(m_defaultDrive, "Korrin/Clipdeck"));
        }
    }
    ShowClipdeckLocation();

    {
        DirectoryInterface directory;
        directory.Profile = profile;
        std::string folder = directory.DirectoryLocation();
        if (folder.empty() && !directory.FindDirectoryLocation(false, folder)) {
            folder = driveFolder(m_defaultDrive, "Korrin/Directory");
        }
        txtKRDirectoryLocation->setText(QString::fromStdString(folder));
    }

    // The role stored by the last successful apply, or 0 when there is none. 0 matches no button,
    // so the page then opens with nothing chosen and Next asks for a choice.
    const int32_t role = RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key + "\\SetupWizard", "Role", 0);
    // An exclusive group does not let its checked button be unchecked. Without this switch, a
    // second run with no stored role would still show the role picked in the first.
    m_roles->setExclusive(false);
    for (QAbstractButton* option : m_roles->buttons()) {
        option->setChecked(m_roles->id(option) == role);
    }
    m_roles->setExclusive(true);

    m_wizard->move(0, 0);
    m_wizard->WelcomeText(
        "This Wizard helps you to set up Tavona v3 by choosing from a variety of pre-defined "
        "templates ('Roles'). These cover most of the normal situations that Tavona is used "
        "in." +
        kCrLf + kCrLf +
        "If you want to setup Tavona manually instead, click 'Cancel' now to close this "
        "wizard." +
        kCrLf + kCrLf + kCrLf);
    // Set before StartWizard, which decides from the state under this key whether the welcome page
    // is skipped.
    m_wizard->RegistryKey(kWizardKey);
    // The pages are registered anew at each run, so those of an earlier run have to go first or
    // they would be there twice.
    m_wizard->Reset();
    m_wizard->ClearPages();
    m_wizard->RegisterPage(fraGeneral, kPageGeneral);
    m_wizard->RegisterPage(fraDataLocations, kPageDataLocations);
    m_wizard->RegisterPage(fraRoles, kPageRoles);
    m_wizard->RegisterPage(fraSummary, kPageSummary);
    const cWizardManager::PageHeader headers[] = {
        cWizardManager::MakePageHeader(kPageGeneral, "General Information",
                                       "What is the name of your Station?"),
        cWizardManager::MakePageHeader(kPageDataLocations, "Data Location",
                                       "Where do you want to store your Tavona v3 Files?"),
        cWizardManager::MakePageHeader(kPageRoles, "Role Selection",
                                       "Which role best describes the way this computer is used?"),
        cWizardManager::MakePageHeader(kPageSummary, "Summary",
                                       "The following settings will be set by the wizard"),
    };
    // NewPage hands out the records in the order of the RegisterPage calls, so headers[] must list
    // the pages in that same order. The page number inside a header is not used for matching here;
    // swapping two entries would put the wrong headline on a page.
    for (const auto& header : headers) {
        if (cWizardManager::Page* page = m_wizard->NewPage()) {
            page->Header(header);
        }
    }
    m_wizard->StartWizard(kPageGeneral);
    adjustSize();
    return true;
}

void frmSetupWizard::setLocaleCharsetSource(std::function<int32_t()> source) {
    charsetSource() = std::move(source);
}

// 0 stands for "no source set" as well as for a source that answers 0; in both cases
// filterStationNameKey applies its filter.
int32_t frmSetupWizard::localeCharset() {
    return charsetSource() ? charsetSource()() : 0;
}

// Returns the code to keep: the same one to let the character pass, another to replace it, 0 to
// drop it. '-', '_' and '@' pass at once, and with a charset other than 0 every code does; the
// rest is left to FilterKeyAscii.
int32_t frmSetupWizard::filterStationNameKey(int32_t keyAscii) {
    if (keyAscii == '-' || keyAscii == '_' || keyAscii == '@' || localeCharset() != 0) {
        return keyAscii;
    }
    return GeneralUtility.FilterKeyAscii(keyAscii, 4);
}

void frmSetupWizard::stationNameEdited(const QString& edited) {
    // Typed keys and pasted or dropped text alike: only what was inserted goes through the key filter, so
    // a stored name keeps its characters.
    const QString& before = m_stationNameShown;
    // Finds the inserted part by comparing the text before and after from both ends. From "Radio
    // 1" to "Radio #1" the common prefix is 6 characters and the common suffix 1, which leaves
    // "#".
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < edited.size() && before[prefix] == edited[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // Both limits subtract the prefix, so that no character is counted at both ends. From "aa" to
    // "aaa" the prefix takes 2, nothing of the old text is left for the suffix, and the inserted
    // part is exactly one "a".
    while (suffix < before.size() - prefix && suffix < edited.size() - prefix &&
           before[before.size() - 1 - suffix] == edited[edited.size() - 1 - suffix]) {
        ++suffix;
    }
    const QString inserted = edited.mid(prefix, edited.size() - prefix - suffix);
    QString kept;
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        // A character and its surrogate partner travel together.
        qsizetype length = inserted[i].isHighSurrogate() && i + 1 < inserted.size() ? 2 : 1;
        const QString character = inserted.mid(i, length);
        i += length - 1;
        if (character[0].unicode() < 32) {
            continue;
        }
        const std::string ansi = AnsiText::fromUtf8(character.toStdString());
        // The filter works on single byte codes. The cast keeps codes above 127 positive, 233 and
        // not -23 for example, and a character without a single byte form is judged as '?'.
        const int32_t code = ansi.size() == 1 ? static_cast<unsigned char>(ansi[0]) : '?';
        const int32_t result = filterStationNameKey(code);
        // An accepted character is added in its original form, not converted back from its code,
        // so one judged as '?' is not turned into a question mark.
        if (result == code) {
            kept += character;
        } else if (result != 0) {
            kept += QString::fromStdString(AnsiText::toUtf8(std::string(1, static_cast<char>(result))));
        }
    }
    // Nothing was dropped or replaced, so the box is left alone: setText would move the cursor to
    // the end and clear the undo history.
    if (kept == inserted) {
        return;
    }
    // Puts the filtered part back between the untouched ends. If the filter drops the "#" of
    // "Radio #1", this gives "Radio " + "" + "1", and the cursor goes to position 6, where the
    // typing happened, instead of the end.
    const QString result = edited.left(prefix) + kept + edited.right(suffix);
    txtStationName->setText(result.left(txtStationName->maxLength()));
    txtStationName->setCursorPosition(static_cast<int>(prefix + kept.size()));
}

void frmSetupWizard::browse(QLineEdit* box, const std::string& title) {
    const std::string chosen = DialogUtility.BrowseForFolder(this, title, text(box), true, 0);
    // An empty answer leaves the box as it was, so giving up the folder dialog does not erase a
    // typed folder.
    if (!chosen.empty()) {
        box->setText(QString::fromStdString(chosen));
    }
}

// Makes the box fit the number of locations. With exactly one, it shows that folder and can be
// edited; with none or several, it shows a hint and is read-only. That read-only state is also the
// flag by which takeClipdeckLocation and wizardLeavingPage tell a folder from the hint.
void frmSetupWizard::ShowClipdeckLocation() {
    const std::string list = m_clipdeck ? m_clipdeck->LocationList() : std::string();
    // The list is separated by '|', so there is one location more than separators: "/a|/b" has one
    // separator and counts as 2. The empty list needs its own case, or it would count as 1.
    const auto count = list.empty() ? 0 : std::count(list.begin(), list.end(), '|') + 1;
    QPalette palette = txtClipdeckLocation->palette();
    if (count == 1) {
        txtClipdeckLocation->setText(QString::fromStdString(m_clipdeck->Location(1)));
        txtClipdeckLocation->setReadOnly(false);
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        cmdClipdeckLocation->setEnabled(true);
    } else {
        txtClipdeckLocation->setText(QStringLiteral("(Click 'Advanced' for Details)"));
        txtClipdeckLocation->setReadOnly(true);
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
        cmdClipdeckLocation->setEnabled(false);
    }
    txtClipdeckLocation->setPalette(palette);
}

void frmSetupWizard::takeClipdeckLocation() {
    // While the box is read-only it holds the hint, which would otherwise be stored as the folder
    // of location 1.
    if (m_clipdeck && !txtClipdeckLocation->isReadOnly()) {
        m_clipdeck->Location(1, trimmed(txtClipdeckLocation));
    }
}

bool frmSetupWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            ControlUtility.SelectAllText(box);
        }
    } else if (event->type() == QEvent::FocusOut && watched == txtClipdeckLocation) {
        takeClipdeckLocation();
    }
    // The events are only observed: the base class decides the result, so the box still handles
    // its own focus change.
    return QDialog::eventFilter(watched, event);
}

int32_t frmSetupWizard::selectedRole() const {
    // checkedId() is -1 when no button is checked; raising it to 0 gives the "no role" value that
    // the callers test for.
    return std::max(0, m_roles->checkedId());
}

std::string frmSetupWizard::profileName() const {
    // The condition covers both tests: the settings' own name is used only when the global name is
    // empty and settings are loaded. Otherwise the global name is returned, which may then be
    // empty.
    return gProfileName.empty() && m_settings ? m_settings->ProfileName() : gProfileName;
}

// Checks a page before the wizard moves forward. Going back is allowed with incomplete fields, but
// the typed store folder is taken over in both directions.
void frmSetupWizard::wizardLeavingPage(int32_t page, int32_t direction, bool& cancel) {
    if (page == kPageDataLocations) {
        // A location typed and left with Enter never lost the focus.
        takeClipdeckLocation();
    }
    if (direction != cWizardManager::Forward) {
        return;
    }
    std::string message;
    // Where the operator puts it right: the focus goes there once the message is answered.
    QWidget* focus = nullptr;
    // Only notes the message and the widget. The message is shown once, after the switch, so the
    // operator sees the first problem on the page and not a series of them.
    const auto refuse = [&](std::string text, QWidget* box) {
        message = std::move(text);
        focus = box;
    };
    switch (page) {
    case kPageGeneral:
        if (trimmed(txtStationName).empty()) {
            refuse("You must enter the name of your Station", txtStationName);
        } else if (trimmed(txtComputerName).empty()) {
            refuse("You must enter the name that describes this computers location", txtComputerName);
        }
        break;
    case kPageDataLocations:
        // Each folder is tested for empty before relative, because isRelative is true for an empty
        // text too and would report the wrong reason.
        if (trimmed(txtDataLocation).empty()) {
            refuse("You must select a folder for the 'Data location' that will contain the main Tavona files",
                   txtDataLocation);
        } else if (isRelative(trimmed(txtDataLocation))) {
            refuse(notAbsolute("Data location", trimmed(txtDataLocation)), txtDataLocation);
        } else if (trimmed(txtKRDirectoryLocation).empty()) {
            refuse("You must select a folder for the 'Korrin Directory'", txtKRDirectoryLocation);
        } else if (isRelative(trimmed(txtKRDirectoryLocation))) {
            refuse(notAbsolute("Korrin Directory", trimmed(txtKRDirectoryLocation)), txtKRDirectoryLocation);
        } else if (txtClipdeckLocation->isReadOnly()) {
            // With the hint in the box, the folders have to be checked in m_clipdeck itself. The
            // loop stops at the first bad one and sends the focus to the Advanced button, since
            // the box cannot be edited.
            for (int32_t i = 1; m_clipdeck && i <= m_clipdeck->LocationCount(); ++i) {
                const std::string location = AnsiText::trim(m_clipdeck->Location(i));
                if (location.empty()) {
                    refuse("You must select a folder for each location that the 'Clipdeck' uses - click "
                           "'Advanced' to see a full list",
                           cmdAdvancedClipdeckLocation);
                    break;
                }
                if (isRelative(location)) {
                    refuse(notAbsolute("Clipdeck", location) + " - click 'Advanced' to see a full list",
                           cmdAdvancedClipdeckLocation);
                    break;
                }
            }
        } else if (trimmed(txtClipdeckLocation).empty()) {
            refuse("You must select a folder for the 'Clipdeck'", txtClipdeckLocation);
        } else if (isRelative(trimmed(txtClipdeckLocation))) {
            refuse(notAbsolute("Clipdeck", trimmed(txtClipdeckLocation)), txtClipdeckLocation);
        }
        break;
    case kPageRoles:
        if (selectedRole() == 0) {
            message = "You must select the 'Role' that best describes what this computer will be used for";
        }
        break;
    default:
        break;
    }
    if (!message.empty()) {
        warn(message);
        if (focus) {
            focus->setFocus(Qt::OtherFocusReason);
        }
        cancel = true;
    }
}

// Acts only on the way forward, so the summary is rewritten each time it is reached from the roles
// page and shows the latest answers.
void frmSetupWizard::wizardPageShown(int32_t page, int32_t direction) {
    if (direction != cWizardManager::Forward) {
        return;
    }
    if (page == kPageSummary) {
        buildSummary();
    } else if (page == cWizardManager::kFinishPage) {
        finishWizard();
    }
}

void frmSetupWizard::buildSummary() {
    std::string s = "When you click next, the following settings will be applied:" + kCrLf + kCrLf;
    const int32_t role = selectedRole();
    if (role != 0) {
        s += "Role : " + withoutAccessKeys(m_roles->button(role)->text().toStdString()) + kCrLf + kCrLf;
        // These lines announce what the switch over the role in ApplyWizardSettings sets. A change
        // to a role there needs its line changed here.
        switch (role) {
        case 1:
        case 2:
            s += role == 1 ? "On-Air mode will be set to 'Always'" : "On-Air mode will be set to 'Simple'";
            s += kCrLf + "You will be asked to select a Station Database as Tavona loads" + kCrLf;
            s += "You will be warned before playing audio from the Mini Segue Editor" + kCrLf;
            s += "You will not be able to quit from Tavona if you are not logged in" + kCrLf;
            break;
        case 3:
            s += "On-Air mode will be set to 'Never'" + kCrLf;
            s += "You will be asked to select a Station Database as Tavona loads" + kCrLf;
            break;
        case 4:
            s += "On-Air mode will be set to 'Never'" + kCrLf;
            s += "You will be asked to select a Station Database as Tavona loads" + kCrLf;
            s += "Tavona will try to log you in with your Windows(TM) username when it loads" + kCrLf;
            break;
        default:
            break;
        }
    }
    s += kCrLf;
    s += "The main Tavona System files will be stored: " + kCrLf + "\t" + text(txtDataLocation) + kCrLf +
         kCrLf;
    s += "The Korrin Directory will be stored in: " + kCrLf + "\t" + text(txtKRDirectoryLocation) + kCrLf +
         kCrLf;
    std::string list = m_clipdeck ? m_clipdeck->LocationList() : std::string();
    std::string locations = "\t";
    // Gives each location a line of its own, indented like the other folders: "/a|/b" becomes a
    // tab and "/a", a line end, then a tab and "/b".
    for (char c : list) {
        locations += c == '|' ? kCrLf + "\t" : std::string(1, c);
    }
    s += "The Clipdeck will be stored in: " + kCrLf + locations + kCrLf;
    // The member keeps the text with its full line ends; only the copy for the box loses the
    // carriage returns.
    m_summary = s;
    QString shown = QString::fromStdString(s);
    shown.remove(QLatin1Char('\r'));
    txtSummary->setPlainText(shown);
}

// Applies the settings while the finish page is showing. All three buttons are off meanwhile, so
// the wizard cannot be moved or cancelled halfway; after success only Next comes back, because
// what has been stored can no longer be cancelled.
void frmSetupWizard::finishWizard() {
    m_wizard->BackEnabled(false);
    m_wizard->CancelEnabled(false);
    m_wizard->NextEnabled(false);
    // Cleared before each attempt, as warnFolder sets it only for a folder failure; a value left
    // from an earlier attempt would send a different failure to the wrong page.
    m_returnPage = 0;
    if (ApplyWizardSettings()) {
        m_wizard->FinishHeadline("Finished Setting up Tavona v3");
        m_wizard->FinishText("Your Tavona system has now been set up using the information you supplied in "
                             "this Wizard." +
                             kCrLf + kCrLf +
                             "You should now check the various groups of settings are set correctly and add "
                             "any other settings you need such as Hardware Lines and Time Synchronisation." +
                             kCrLf);
        m_wizard->NextEnabled(true);
        return;
    }
    // A folder that could not be created leads back to the folders page, where it can be changed.
    // For other failures m_returnPage is still 0, and the page linked to the finish page is used.
    cWizardManager::Page* back = m_returnPage != 0 ? m_wizard->FindPage(m_returnPage) : nullptr;
    if (!back && m_wizard->CurrentPage()) {
        back = m_wizard->CurrentPage()->LinkedPage();
    }
    // This form of CurrentPage raises no page events, so going back runs neither the checks nor
    // the apply step.
    m_wizard->CurrentPage(back);
    m_wizard->BackEnabled(true);
    m_wizard->CancelEnabled(true);
    m_wizard->NextEnabled(true);
}

// Returns false so that ApplyWizardSettings can warn, choose the return page and fail in one
// statement.
bool frmSetupWizard::warnFolder(const std::string& folder) {
    warn("The wizard could not create the folder \"" + folder + "\"");
    m_returnPage = kPageDataLocations;
    return false;
}

// Works on a copy of the settings and then goes in a fixed order: folders, station database,
// profile, registry values, store and directory. False means that the wizard must not show its
// finish texts.
bool frmSetupWizard::ApplyWizardSettings() {
    RoutineTrace trace("frmSetupWizard.ApplyWizardSettings");
    const WaitCursor hourglass;
    const std::shared_ptr<TavonaSettings> settings = gTavonaLibrary ? gTavonaLibrary->Settings() : nullptr;
    if (!settings) {
        trace.exit("no playout library");
        return false;
    }
    // Everything that can fail is done before anything is stored, so a failed apply leaves the profile as
    // it was.
    TavonaSettings next = *settings;
    const int32_t role = selectedRole();
    // The on-air mode is 255 for 'Always', 50 for 'Simple' and 0 for 'Never', as the summary words
    // them. Only roles 1 and 2 use the one-or-several answer of the first page; 3 and 4 set their
    // own station mode. Switches that a role does not mention keep the value copied from the
    // profile.
    switch (role) {
    case 1:
    case 2:
        next.OnAirMode = role == 1 ? 255 : 50;
        next.StationMode = optSingleStation->isChecked() ? TavonaSettings::smSingleStation
                                                         : TavonaSettings::smSeveralStations;
        next.SegueEditorWarning = true;
        next.QuitNeedsLogin = true;
        break;
    case 3:
        next.OnAirMode = 0;
        next.StationMode = TavonaSettings::smNone;
        break;
    case 4:
        next.OnAirMode = 0;
        next.StationMode = TavonaSettings::smSeveralStations;
        next.WindowsLogin = true;
        break;
    default:
        break;
    }
    next.SettingsVersion = 3.0f;

    const std::string dataFolder = trimmed(txtDataLocation);
    if (!FileUtility.CreateFolder(dataFolder, 0)) {
        trace.exit("data folder");
        return warnFolder(dataFolder);
    }
    const std::string directoryFolder = trimmed(txtKRDirectoryLocation);
    if (!FileUtility.CreateFolder(directoryFolder, 0)) {
        trace.exit("directory folder");
        return warnFolder(directoryFolder);
    }
    // The audio store's folders too: a store whose primary folder is missing is unusable, and start-up would
    // ask for its locations at every run.
    if (m_clipdeck) {
        const std::string failed = m_clipdeck->createMissingLocations();
        if (!failed.empty()) {
            trace.exit("audio store folder");
            return warnFolder(failed);
        }
    }
    next.DataLocation = dataFolder;

    // With smNone, which role 3 sets, no station database is searched for or created.
    if (next.StationMode != TavonaSettings::smNone) {
        std::string first;
        int32_t count = 0;
        try {
            count = FindDatabases(next.DataFolder(), StationDatabaseType, first, 2);
        } catch (const DbError& e) {
            DebugLog("Counting the station databases failed: " + std::string(e.what()), 5);
            count = -1;
        }
        const std::string path = next.DataFolder() + "/Tavona3" + kDatabaseExtension;
        std::string description = text(txtStationName);
        // -1 means the search failed: the test stops there, and no database is created beside ones
        // that could not be counted. 0 creates the new file, and 1 or more leaves the existing
        // files as they are.
        if (count < 0 ||
            (count == 0 && PrepareDatabase(path, StationDatabaseType, true, description, "") != 0)) {
            warn("The wizard could not create a new Station Database in \"" + path + "\"");
            trace.exit("station database");
            return false;
        }
        // A single station gets its database fixed by name: the new file when none was found, or
        // the one that was. With two or more the choice is not obvious, so DatabaseName keeps its
        // earlier value.
        if (next.StationMode == TavonaSettings::smSingleStation && count <= 1) {
            // The name as the file is spelled: file names are case-sensitive here.
            next.DatabaseName = FileUtility.FileNameOf(count == 0 ? path : first);
        }
    }

    // The library's shared settings object is overwritten before it is checked and saved, so the
    // old values are kept here. If the save fails they are put back, and the running program does
    // not go on with settings the profile does not hold.
    const TavonaSettings before = *settings;
    *settings = next;
    int32_t checked = 0;
    gTavonaLibrary->CheckSettings(false, true, checked);
    if (!settings->SaveProfile(settings->ProfileName())) {
        *settings = before;
        warn("The wizard could not save the settings of the profile \"" + settings->ProfileName() + "\"");
        trace.exit("profile not saved");
        return false;
    }
    const std::string profile = profileName();
    const std::string key = TavonaProfiles::key(profile);
    // Written only after the profile has been saved, so a failed save leaves the old names and
    // role in place. LoadWizard reads the same three values to fill in the next run.
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, "StationName", trimmed(txtStationName), "");
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, "ComputerName", trimmed(txtComputerName), "");
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key + "\\SetupWizard", "Role", role, 0);

    if (m_clipdeck) {
        m_clipdeck->SaveProfile(m_clipdeck->ProfileName());
    }

    DirectoryInterface directory;
    directory.Profile = profile;
    bool opened = false;
    directory.OpenDirectory(directoryFolder, "", true, true, opened);
    int32_t closed = 0;
    directory.CloseDirectory(closed);
    // By now the settings are stored, so a directory that does not open is only logged and the
    // wizard still finishes.
    if (!opened) {
        DebugLog("The directory in " + directoryFolder + " could not be opened", 5);
    }
    return true;
}

// Ends exec(). m_cancelled is set here only for an unfinished wizard; otherwise it keeps the false
// that LoadWizard gave it, and DisplaySetupWizard returns true.
void frmSetupWizard::wizardClosed(bool finished) {
    m_finished = finished;
    if (!finished) {
        m_cancelled = true;
    }
    done(finished ? QDialog::Accepted : QDialog::Rejected);
}

void frmSetupWizard::closeEvent(QCloseEvent* event) {
    // The close box (and any other close) ends the wizard as cancelled; the window is only hidden.
    if (!m_finished) {
        m_cancelled = true;
    }
    event->ignore();
    // Calls done() and not reject(), because reject() is overridden below to act as the Cancel
    // button and would leave the window open while that button is disabled.
    done(QDialog::Rejected);
}

void frmSetupWizard::reject() {
    // Escape acts as the Cancel button, and only while that is enabled.
    m_wizard->CancelWizard();
}
