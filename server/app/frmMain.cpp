#include "frmMain.h"

#include "AnsiText.h"
#include "AudioSettings.h"
#include "MessageBoxes.h"
#include "PlayoutGlobals.h"
#include "PlayoutInterface.h"
#include "StationDatabase.h"
#include "Tavona3_Common_FN.h"
#include "TavonaLibraries.h"
#include "TavonaSettings.h"
#include "WindowSizeLimiter.h"
#include "cApplication.h"
#include "cAudioCompress.h"
#include "cControlUtility.h"
#include "cDateTimeUtility.h"
#include "cFileUtility.h"
#include "cGeneralUtility.h"
#include "cHUBServerSettings.h"
#include "cRegistryUtility.h"
#include "frmSplash.h"
#include "krGeneral.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr int kIdleCheckMs = 30000;
constexpr int32_t kDefaultMaxHistorySize = 200;
// The tip field of the notification-area record holds 64 bytes, the last always 0.
constexpr size_t kMaxTipLength = 63;

int px(double twips) {
    return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel));
}

// The system's general date format: short date and long time.
std::string generalDate(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    return (locale.toString(when.date(), QLocale::ShortFormat) + " " +
            locale.toString(when.time(), locale.timeFormat(QLocale::LongFormat).remove(" t").remove("t")))
        .trimmed()
        .toStdString();
}

// Client text in a history row keeps no control character, so a line break cannot forge a row.
std::string withoutControlCharacters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        }
    }
    return out;
}

QIcon programIcon() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x9F, 0xA8, 0xD1));
    p.setPen(QPen(QColor(0, 0x3D, 0x79), 2));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(11, 9, 11, 23);
    p.drawLine(21, 9, 21, 23);
    p.drawLine(11, 16, 21, 16);
    return QIcon(picture);
}

} // namespace

frmMain::frmMain() : QMainWindow(nullptr) {
    setObjectName("frmMain");
    setWindowTitle(QString::fromStdString(ProductName));
    setWindowIcon(programIcon());
    m_clock = [] { return IdleTracker::Clock::now(); };
    buildWindow();
}

frmMain::~frmMain() {
    Form_Unload();
}

void frmMain::buildWindow() {
    resize(px(8475), px(5580));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xFF));
    setPalette(palette);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    const QString frameStyle = "QGroupBox { background: #9FA8D1; color: white; font: bold; }"
                               "QGroupBox QLabel { color: white; }";

    auto* fraCurrentUser = new QGroupBox("Currently Connected User ", central);
    fraCurrentUser->setStyleSheet(frameStyle);
    auto* userGrid = new QGridLayout(fraCurrentUser);
    userGrid->addWidget(new QLabel("Username:"), 0, 0);
    m_lblCurrentUser = new QLabel(fraCurrentUser);
    userGrid->addWidget(m_lblCurrentUser, 0, 1);
    userGrid->addWidget(new QLabel("Connected at:"), 1, 0);
    m_lblConnectTime = new QLabel(fraCurrentUser);
    userGrid->addWidget(m_lblConnectTime, 1, 1);
    m_cmdCmdStatus = new QPushButton("Log Connection Status", fraCurrentUser);
    userGrid->addWidget(m_cmdCmdStatus, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    userGrid->setColumnStretch(1, 1);
    connect(m_cmdCmdStatus, &QPushButton::clicked, this, [this] { cmdCmdStatus_Click(); });
    layout->addWidget(fraCurrentUser);

    auto* fraHistory = new QGroupBox("Event History", central);
    fraHistory->setStyleSheet(frameStyle);
    auto* historyLayout = new QVBoxLayout(fraHistory);
    m_lvwHistory = new QTreeWidget(fraHistory);
    m_lvwHistory->setRootIsDecorated(false);
    m_lvwHistory->setUniformRowHeights(true);
    // The event text takes whatever width the time leaves; a text cut at the edge shows whole on hover.
    m_lvwHistory->header()->setStretchLastSection(true);
    historyLayout->addWidget(m_lvwHistory);
    layout->addWidget(fraHistory, 1);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu("&File");
    mnuListen = file->addAction("Reset Connection");
    connect(mnuListen, &QAction::triggered, this, [this] { ResetConnection(true); });
    file->addSeparator();
    mnuExit = file->addAction("E&xit");
    connect(mnuExit, &QAction::triggered, this, [this] { close(); });
    QMenu* help = menuBar()->addMenu("&Help");
    mnuHelpContents = help->addAction("&Contents");
    mnuHelpSearch = help->addAction("&Search For Help On...");
    mnuTutorialsSep = help->addSeparator();
    mnuTutorials = help->addAction("&Tutorials");
    mnuHelpBar2 = help->addSeparator();
    mnuHelpTip = help->addAction("T&ip of the Day");
    mnuHelpTipSep = help->addSeparator();

    m_tmrIdleTimeout = new QTimer(this);
    m_tmrIdleTimeout->setInterval(kIdleCheckMs);
    connect(m_tmrIdleTimeout, &QTimer::timeout, this, [this] { tmrIdleTimeout_Timer(); });
    m_startUpDialogCloser = new QTimer(this);
    m_startUpDialogCloser->setInterval(20);
    connect(m_startUpDialogCloser, &QTimer::timeout, this, [this] { cancelStartUpDialog(); });
}

bool frmMain::Form_Load() {
    m_loading = true;
    setStopRequestSource([this] { return m_unloadRequested; });
    bool up = false;
    try {
        up = startUp();
    } catch (const std::exception& e) {
        // A failure the steps do not expect ends the program through the same teardown as any other.
        ReportProblem("starting " + ProductName, e.what(), false);
        up = endStartUp("Start-up failed - Unload Tavona Hub");
    }
    m_loading = false;
    setStopRequestSource(nullptr);
    m_startUpDialogCloser->stop();
    if (up && m_unloadRequested) {
        up = false;
        Form_Unload();
    }
    return up;
}

// Ends a start-up that cannot go on: the splash goes, then the main window with everything it made.
bool frmMain::endStartUp(const char* line) {
    if (line) {
        DebugLog(line, dbmNormal, krNoIndent);
    }
    m_splash.reset();
    // Ended on request (a signal) is an orderly end, not a failed start.
    m_exitCode = m_unloadRequested ? ecNormal : ecStartupFailed;
    Form_Unload();
    return false;
}

bool frmMain::startUp() {
    // 1. The application object.
    GeneralUtility.App = &App();

    // 2. One instance only.
    if (AnsiText::upper(App().Command).find("/NOPREVCHECK") == std::string::npos &&
        GeneralUtility.PreviousInstance()) {
        m_exitCode = ecPreviousInstance;
        Form_Unload();
        return false;
    }

    // 3. Splash.
    m_splash = std::make_unique<frmSplash>();
    m_splash->setCurrentAction("Starting " + ProductName);
    m_splash->show();
    m_splash->NumberIcons(2);
    m_splash->SetIconInfo(1, "local", "Local Settings");
    m_splash->SetIconInfo(2, "validate", "Validate Cache");
    m_splash->LastIconChangedIndex(0);
    QCoreApplication::processEvents();

    // 4. The playout system.
    frmSplash* splash = m_splash.get();
    if (!InitialiseTavona([splash](const std::string& text) { splash->setCurrentAction(text); }, true,
                          ProgramRootKey)) {
        return endStartUp("InitialiseTavona Failed - Unload Tavona Hub");
    }
    if (m_unloadRequested) {
        return endStartUp("Unload requested - Unload Tavona Hub");
    }
    cHUBServerSettings::setDataLocationProvider(
        [] { return gTavonaLibrary ? gTavonaLibrary->Settings()->DataLocation : std::string(); });
    cAudioCompress::setRecordFormatSource([]() -> std::shared_ptr<AudioFormat> {
        return gAudioSettings ? gAudioSettings->UploadFormat() : nullptr;
    });

    // 5. The per-profile key and the caption.
    SettingsKey = ProgramRootKey + "\\Profiles\\" + gProfileName;
    setWindowTitle(windowTitle() + QString::fromStdString(" - " + gProfileName));

    // 6. Server settings.
    DebugLog("Create Settings Object", dbmNormal, krNoIndent);
    ServerSettings = std::make_unique<cHUBServerSettings>();
    if (!ServerSettings->LoadSettings(SettingsKey, false) && !ServerSettings->DisplaySettings(true)) {
        m_exitCode = m_unloadRequested ? ecNormal : ecStartupFailed;
        Form_Unload();
        m_splash.reset();
        return false;
    }
    if (m_unloadRequested) {
        return endStartUp("Unload requested - Unload Tavona Hub");
    }

    // 7. Window limits.
    WindowSubclasser = std::make_unique<Subclasser>();
    SizeLimiter = std::make_unique<WindowSizeLimiter>();
    SizeLimiter->MinHeight = 6000;
    SizeLimiter->MinWidth = 4000;
    SizeLimiter->EnforceOnRestore = true;
    SizeLimiter->LimitsEnabled = true;
    SizeLimiter->AttachMessages(*WindowSubclasser);
    WindowSubclasser->Attach(this, this, true);

    // 8. History list and user labels.
    m_lvwHistory->setHeaderLabels({"Time", "Event"});
    m_lvwHistory->header()->resizeSection(0, px(1800));
    m_lblCurrentUser->setText("No User Logged In");
    m_lblConnectTime->setText("");

    // 9 to 12. The command channel and the station database.
    m_splash->SetIconInfo(1, "localon", "Local Settings");
    clsCmdchannel = std::make_unique<cNetServerCmdChannel>();
    clsCmdchannel->setEvents(this);
    clsCmdchannel->Tavona = gTavonaLibrary;
    clsCmdchannel->ContactsDirectory = gDirectory;
    clsCmdchannel->PlayoutSys = gPlayoutAudio;
    // The channel shares the settings object; the window still owns it and outlives the channel.
    clsCmdchannel->Settings =
        std::shared_ptr<cHUBServerSettings>(ServerSettings.get(), [](cHUBServerSettings*) {});
    gStationDatabase = std::make_shared<StationDatabase>();
    gStationDatabase->OpenFlag(true);
    gStationDatabase->Library(gTavonaLibrary);
    gStationDatabase->PlayoutAudio(gPlayoutAudio);
    m_splash->SetIconInfo(2, "validateon", "Validate Cache");

    // 13. Listen.
    ResetConnection(true);

    // 14. The status button only while tracing.
    m_cmdCmdStatus->setVisible(cGeneralUtility::DebugLevel != 0);

    // 15. The splash goes.
    m_splash->close();
    m_splash.reset();

    // 16. Help entries whose files are missing.
    std::string base = App().Path;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    DebugLog("Check for help file", dbmDefault, krNoIndent);
    if (!(FileUtility.FileLength(base + "/" + HelpFileName) > 0)) {
        mnuHelpContents->setVisible(false);
        mnuHelpSearch->setVisible(false);
        mnuHelpBar2->setVisible(false);
    }
    DebugLog("Check for Tip of the Day", dbmDefault, krNoIndent);
    if (!(FileUtility.FileLength(base + "/tipofday.txt") > 0)) {
        mnuHelpTip->setVisible(false);
        mnuHelpTipSep->setVisible(false);
    }
    DebugLog("Check for Tutorials", dbmDefault, krNoIndent);
    if (!(FileUtility.FileLength(base + "/tutorials/index.htm") > 0)) {
        mnuTutorials->setVisible(false);
        mnuTutorialsSep->setVisible(false);
    }

    // 17. Show, and the notification-area icon.
    show();
    SetSysTray("");
    return true;
}

void frmMain::Form_Unload() {
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    m_tmrIdleTimeout->stop();
    // 1. Every other window, the last opened first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it != this && (*it)->isVisible() && (*it) != m_splash.get()) {
            (*it)->close();
        }
    }
    m_splash.reset();
    // 2. The command channel (its own clean-up closes its sockets).
    if (clsCmdchannel) {
        clsCmdchannel->setEvents(nullptr);
        clsCmdchannel.reset();
    }
    // 3, 4.
    ClearSysTray();
    TerminateTavona();
    cAudioCompress::setRecordFormatSource(nullptr);
    cHUBServerSettings::setDataLocationProvider(nullptr);
    // 5. Files are opened and closed for each line, so none is left open here.
    if (WindowSubclasser) {
        WindowSubclasser->Detach();
    }
    hide();
    if (Ended) {
        Ended(m_exitCode);
    }
}

void frmMain::requestUnload() {
    if (m_unloaded) {
        return;
    }
    if (m_loading) {
        if (!m_unloadRequested) {
            DebugLog("Unload requested during start-up", dbmNormal, krNoIndent);
        }
        m_unloadRequested = true;
        // The dialog open now, and any that a cancelled one leads to, until start-up has ended.
        cancelStartUpDialog();
        m_startUpDialogCloser->start();
        return;
    }
    // An open dialog is answered first (as if cancelled); the unload follows once its caller has finished.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(50, this, [this] { requestUnload(); });
        return;
    }
    close();
}

// Closes the open start-up dialog as cancelled: a message box with its Cancel button or else its default
// (the answer that changes nothing), any other dialog as its close box would.
void frmMain::cancelStartUpDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* answer = box->button(QMessageBox::Cancel);
        if (!answer) {
            answer = box->defaultButton();
        }
        if (answer) {
            answer->click();
            return;
        }
    }
    modal->close();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !ServerSettings ||
        !ServerSettings->MinimiseToTray) {
        return;
    }
    // Hidden, the window could only come back through the icon: without a notification area it stays.
    if (m_trayIcon && m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
        QTimer::singleShot(0, this, [this] { hide(); });
    }
}

void frmMain::SetSysTray(const std::string& strTooltip) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        DebugLog("No notification area: no icon added", dbmDefault, krNoIndent);
        return;
    }
    std::string tip = AnsiText::trim(strTooltip).empty() ? ProductName : strTooltip;
    tip = AnsiText::toUtf8(AnsiText::fromUtf8(tip).substr(0, kMaxTipLength));
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setToolTip(QString::fromStdString(tip));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            showNormal();
            raise();
        }
        if (reason != QSystemTrayIcon::Unknown) {
            activateWindow();
        }
    });
    m_trayIcon->show();
}

void frmMain::ClearSysTray() {
    if (m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
}

bool frmMain::trayIconShown() const {
    return m_trayIcon && m_trayIcon->isVisible();
}

void frmMain::Before(bool& handled, int32_t& returnValue, QWidget* window, uint32_t message, intptr_t wParam,
                     intptr_t lParam) {
    returnValue = SizeLimiter ? SizeLimiter->ProcessMessage(window, message, wParam, lParam, handled) : 0;
}

void frmMain::After(int32_t& /*returnValue*/, QWidget* /*window*/, uint32_t /*message*/, intptr_t /*wParam*/,
                    intptr_t /*lParam*/) {}

// ---- history and connection handling

void frmMain::AddToHistory(const std::string& rawText) {
    const std::string text = withoutControlCharacters(rawText);
    DebugLog("Start frmMain::AddToHistory", dbmNormal, krIndent);
    DebugLog("Add the new entry to the list", dbmDefault, krNoIndent);
    const QDateTime now = QDateTime::currentDateTime();
    auto* row = new QTreeWidgetItem(m_lvwHistory,
                                    {QString::fromStdString(generalDate(now)), QString::fromStdString(text)});
    row->setToolTip(1, QString::fromStdString(text));
    m_lvwHistory->scrollToItem(row);
    ControlUtility.AdjustListView(m_lvwHistory, m_lvwHistory->indexFromItem(row));

    DebugLog("Read Max List Size", dbmDefault, krNoIndent);
    const int32_t maxSize =
        RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, SettingsKey, "MaxHistorySize", kDefaultMaxHistorySize);
    DebugLog("Trim list.  Count=" + std::to_string(m_lvwHistory->topLevelItemCount()) +
                 "    iMaxSize=" + std::to_string(maxSize),
             dbmDefault, krNoIndent);
    const int keep = std::max(0, maxSize);
    while (m_lvwHistory->topLevelItemCount() > keep) {
        delete m_lvwHistory->takeTopLevelItem(0);
    }

    DebugLog("Call AppendToLogFile", dbmDefault, krNoIndent);
    if (ServerSettings) {
        const std::string file =
            ServerSettings->LogsFolder + "/" + now.toString("yyyy-MM-dd").toStdString() + ".log";
        GeneralUtility.AppendToLogFile(file, true, text);
    }
    DebugLog("End frmMain::AddToHistory", dbmNormal, krOutdent);
}

void frmMain::ResetConnection(bool bAsk) {
    if (!clsCmdchannel || !ServerSettings) {
        return;
    }
    if (clsCmdchannel->Connected() && bAsk) {
        const int32_t answer =
            MsgBox("There is a user connected to this server!\r\n"
                   "Forcing the server to start listening for new connections will forcibly disconnect the "
                   "current user.\r\n"
                   "Are you sure that you want to continue?",
                   MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo, App().Title);
        if (answer == MsgBoxResult::vbNo) {
            return;
        }
    }
    if (!clsCmdchannel->listen(ServerSettings->ListenPort)) {
        AddToHistory("Unable to listen for connections on port " +
                     std::to_string(ServerSettings->ListenPort));
    }
    cmdCmdStatus_Click();
    m_tmrIdleTimeout->stop();
}

void frmMain::cmdCmdStatus_Click() {
    if (clsCmdchannel) {
        AddToHistory("Command Status: " + clsCmdchannel->ConnectStatus());
    }
}

void frmMain::tmrIdleTimeout_Timer() {
    if (!ServerSettings || !clsCmdchannel || !ServerSettings->IdleAllowTimeout) {
        return;
    }
    const int64_t idle = m_idle.idleSeconds(m_clock(), clsCmdchannel->LastActive(), DateTimeUtility.Now());
    if (idle > ServerSettings->IdleTimeoutSecs) {
        AddToHistory("Disconnecting user from server due to inactivity");
        ResetConnection(false);
    }
}

void frmMain::Connected() {
    AddToHistory("Command Connection accepted on port " + std::to_string(clsCmdchannel->LocalPort()) +
                 " from " + clsCmdchannel->RemoteIP() + ":" + std::to_string(clsCmdchannel->RemotePort()));
    DebugLog("Enable idle timer", dbmDefault, krNoIndent);
    m_idle.connected(m_clock(), clsCmdchannel->LastActive());
    m_tmrIdleTimeout->start();
}

void frmMain::ConnectionClose() {
    AddToHistory("Command Connection Closed");
    m_lblCurrentUser->setText("No User Logged In");
    m_lblConnectTime->setText("");
    m_tmrIdleTimeout->stop();
}

void frmMain::ConnectionFail(const std::string& strReason) {
    AddToHistory("Command Connection Failed: " + strReason);
    m_tmrIdleTimeout->stop();
}

void frmMain::UserLoginAttempt(const std::string& strUsername, int32_t eReason) {
    if (eReason == 0) {
        AddToHistory("User " + strUsername + " logged in");
        m_lblCurrentUser->setText(QString::fromStdString(withoutControlCharacters(strUsername)));
        m_lblConnectTime->setText(QString::fromStdString(generalDate(QDateTime::currentDateTime())));
    } else {
        AddToHistory("User " + strUsername + "'s attempt to log in failed: " + std::to_string(eReason));
    }
}

void frmMain::DatabaseOpened(const std::string& strDBID) {
    AddToHistory("Database " + strDBID + " opened");
}

void frmMain::DatabaseOpenFail(const std::string& strDBID, const std::string& strReason) {
    AddToHistory("Open Database (" + strDBID + ") Failed: " + strReason);
}

void frmMain::CacheCleared() {
    AddToHistory("Server Audio Cache has been cleared");
}

void frmMain::LogOperation(int32_t /*eAction*/, bool /*bSuccess*/, const std::string& strDescription) {
    AddToHistory(strDescription);
}

void frmMain::ClipdeckOperation(int32_t /*eAction*/, bool /*bSuccess*/, const std::string& strDescription) {
    AddToHistory(strDescription);
}

std::string frmMain::currentUser() const {
    return m_lblCurrentUser->text().toStdString();
}

std::string frmMain::connectTime() const {
    return m_lblConnectTime->text().toStdString();
}

bool frmMain::idleTimerEnabled() const {
    return m_tmrIdleTimeout->isActive();
}

bool frmMain::cmdCmdStatusVisible() const {
    return !m_cmdCmdStatus->isHidden();
}
