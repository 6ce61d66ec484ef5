#pragma once

#include "server/app/ConnectionWatch.h"
#include "server/app/MainWindowLayout.h"
#include "server/app/Subclasser.h"
#include "server/protocol/cNetServerCmdChannel.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class CachePreSeed;
class CacheSeedWalk;
class CommandPort;
class HistoryWriter;
class MainWindowMenus;
class NotificationAreaIcon;
class ProgramShutDown;
class ProgramStartUp;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class WindowSizeLimiter;
class cHUBServerSettings;
class frmPrintPreview;
class frmSplash;

// The server's main window: the connected user, the event history and the progress row. It owns the
// program's objects and the parts that play one role each: its load and unload handlers run the start-up
// (ProgramStartUp) and the shut-down (ProgramShutDown); the channel's events and the idle rule are
// ConnectionWatch's, the command port CommandPort's, the menus MainWindowMenus', the pre-seed CachePreSeed's
// and the notification-area icon NotificationAreaIcon's.
class frmMain : public QMainWindow, public ISubclassingSink {
public:
    // How the program ends.
    enum ExitCode { ecNormal = 0, ecStartupFailed = 1, ecPreviousInstance = 3 };

    frmMain();
    ~frmMain() override;

    // The load handler. True when the program is up and shown; false when it ended during start-up (the
    // unload handler has run then).
    bool Form_Load();
    // The unload handler; runs once, whatever was created.
    void Form_Unload();
    bool isUnloaded() const { return m_unloaded; }
    int exitCode() const { return m_exitCode; }
    // Without a display nobody sees the history list: every row then also goes to standard error.
    void setEchoHistory(bool echo);
    // A request to end (a signal): the orderly unload. During start-up every dialog that is or comes open is
    // closed as cancelled and the start-up ends at its next step.
    void requestUnload();

    // The window's side of the start-up, which ProgramStartUp calls in its steps.
    // The unload handler, the program then ending with the code.
    void unloadWith(ExitCode code);
    // The per-profile settings key, under which the history reads its size, and the profile in the caption.
    void takeProfile(const std::string& profileName);
    // Creates ServerSettings; the history writes its daily files into their logs folder from then on.
    cHUBServerSettings& createServerSettings();
    // The history's columns, and the user labels with nobody logged in.
    void prepareHistoryAndUser();
    void showStatusButton(bool shown);
    // The help entries show only for the files there are.
    void showHelpEntries(bool helpFile, bool tipOfTheDay, bool tutorials);
    // The first showing, centred on the screen, and the notification-area icon.
    void showFirstTime();

    void AddToHistory(const std::string& text);
    // What the channel's events go to.
    ConnectionWatch& connection() { return *m_connection; }
    void ResetConnection(bool bAsk) { m_connection->ResetConnection(bAsk); }
    void cmdCmdStatus_Click() { m_connection->logStatus(); }
    void tmrIdleTimeout_Timer() { m_connection->tmrIdleTimeout_Timer(); }

    // The resize handler: places every control by MainWindowLayout (nothing while minimised) and shows the
    // progress row while ProgressRowOpen.
    void Form_Resize();
    // What Form_Resize lays the window out from: its inner size and the sizes its controls need in the
    // desktop's font.
    MainWindowLayout::Input layoutInput() const;
    bool ProgressRowOpen = false;

    // A pre-seed of the audio cache, shown in the progress row.
    void PreSeedCache(const std::string& strHDStart, const std::string& strHDEnd, bool bForceReCache);
    // The running pre-seed's walk, else null.
    CacheSeedWalk* preSeed() const;
    void OpenPrgPanel();
    void ClosePrgPanel();
    void DrawProgress(int32_t percent);
    // The progress row's caption, whole; the label shows as much as fits.
    void showCurrentFile(const std::string& caption);
    // The progress row open, and the entries that would disturb a pre-seed off, while one runs.
    void showPreSeedRunning(bool running);
    void cmdCancel_Click();
    std::string currentFileCaption() const;
    int32_t progressPercent() const { return m_progressPercent; }

    void mnuUpdateInfo_Click();

    // The subclassing sink: size messages go to the limiter.
    void Before(bool& handled, int32_t& returnValue, QWidget* window, uint32_t message, intptr_t wParam,
                intptr_t lParam) override;
    void After(int32_t& returnValue, QWidget* window, uint32_t message, intptr_t wParam,
               intptr_t lParam) override;

    // Called once the unload handler has run, with the exit code; the program ends its event loop there.
    std::function<void(int exitCode)> Ended;

    std::string SettingsKey;
    std::unique_ptr<cHUBServerSettings> ServerSettings;
    std::unique_ptr<cNetServerCmdChannel> clsCmdchannel;
    std::unique_ptr<Subclasser> WindowSubclasser;
    std::unique_ptr<WindowSizeLimiter> SizeLimiter;

    // For tests: what the window shows, and the monotonic clock the idle check reads.
    QTreeWidget* lvwHistory() const { return m_lvwHistory; }
    frmPrintPreview* updateViewer() const;
    std::string currentUser() const;
    std::string connectTime() const;
    bool idleTimerEnabled() const { return m_connection->idleTimerEnabled(); }
    bool cmdCmdStatusVisible() const;
    bool trayIconShown() const;
    void setMonotonicClock(std::function<IdleTracker::Clock::time_point()> clock) {
        m_connection->setMonotonicClock(std::move(clock));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWindow();
    void showUser(const std::string& user, const std::string& since);
    void showNoUser();
    void showCurrentFileCaption();

    QWidget* m_central = nullptr;
    QFrame* m_pnlCurrentUserInfo = nullptr;
    QGroupBox* m_fraCurrentUser = nullptr;
    QFrame* m_pnlHistory = nullptr;
    QGroupBox* m_fraHistory = nullptr;
    QLabel* m_lblCurrentFile = nullptr;
    QFrame* m_picPrg = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QTreeWidget* m_lvwHistory = nullptr;
    std::unique_ptr<HistoryWriter> m_history;
    QLabel* m_lblUsername = nullptr;
    QLabel* m_lblConnectedAt = nullptr;
    QLabel* m_lblCurrentUser = nullptr;
    QLabel* m_lblConnectTime = nullptr;
    QPushButton* m_cmdCmdStatus = nullptr;
    int32_t m_progressPercent = 0;
    // The pre-seed's caption, whole; the label shows as much as fits.
    QString m_currentFileCaption;
    // Kept by the window, so that its unload handler takes the splash down wherever the start-up ended.
    std::unique_ptr<frmSplash> m_splash;

    std::unique_ptr<NotificationAreaIcon> m_notificationIcon;
    std::unique_ptr<CommandPort> m_commandPort;
    std::unique_ptr<ConnectionWatch> m_connection;
    std::unique_ptr<CachePreSeed> m_cachePreSeed;
    std::unique_ptr<MainWindowMenus> m_menus;
    // The running start-up, else null: a request to end goes to it.
    std::unique_ptr<ProgramStartUp> m_startUp;
    std::unique_ptr<ProgramShutDown> m_shutDown;
    bool m_unloaded = false;
    int m_exitCode = ecNormal;
};
