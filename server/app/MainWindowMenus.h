#pragma once

class CachePreSeed;
class CommandPort;
class QAction;
class frmMain;
class frmPrintPreview;

// The main window's menu bar, its entries named as designed, and what they do: the connection reset and exit,
// the cache tools, the settings of the program and of the playout system, help, the web links and the About
// box.
class MainWindowMenus {
public:
    // Builds the entries into the window's menu bar.
    MainWindowMenus(frmMain& window, CommandPort& commandPort, CachePreSeed& preSeed);

    // The help entries show only for the files there are.
    void showHelpEntries(bool helpFile, bool tipOfTheDay, bool tutorials);
    // The entries that would disturb a pre-seed are off while one runs.
    void enableForPreSeed(bool running);
    frmPrintPreview* updateViewer() const { return m_viewer; }

    void mnuToolsClearCache_Click();
    void mnuClipdeckFileLocations_Click();
    void mnuStationDBSettings_Click();
    void mnuDirectorySettings_Click();
    void mnuTavonaSettings_Click();
    void mnuProgramSettings_Click();
    void mnuHelpContents_Click();
    void mnuHelpSearch_Click();
    void mnuUpdateInfo_Click();
    void mnuHelpAbout_Click();

private:
    void build();
    // The first two steps of the playout-settings entries; false when the user declined.
    bool confirmPlayoutSettingsChange();

    frmMain& m_window;
    CommandPort& m_commandPort;
    CachePreSeed& m_preSeed;
    QAction* mnuListen = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuPreseedCache = nullptr;
    QAction* mnuToolsClearCache = nullptr;
    QAction* mnuClipdeckFileLocations = nullptr;
    QAction* mnuStationDBSettings = nullptr;
    QAction* mnuDirectorySettings = nullptr;
    QAction* mnuTavonaSettings = nullptr;
    QAction* mnuProgramSettings = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuHelpSearch = nullptr;
    QAction* mnuTutorialsSep = nullptr;
    QAction* mnuTutorials = nullptr;
    QAction* mnuHelpBar2 = nullptr;
    QAction* mnuHelpTip = nullptr;
    QAction* mnuHelpTipSep = nullptr;
    QAction* mnuUpdateInfo = nullptr;
    QAction* mnuForum = nullptr;
    QAction* mnuKorrinSupportWebsite = nullptr;
    QAction* mnuKorrinWebsite = nullptr;
    QAction* mnuHelpAbout = nullptr;
    // The update viewer, a child of the window made at its first use.
    frmPrintPreview* m_viewer = nullptr;
};
