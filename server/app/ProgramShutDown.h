#pragma once

#include <memory>

class CachePreSeed;
class NotificationAreaIcon;
class frmMain;
class frmSplash;

// The operator program's shut-down, as the main window's unload handler runs it: every other window, the
// splash, the command channel, the notification-area icon, the playout system and the window's hook, in this
// order. Never under a running pre-seed or a routine of the channel's that lets the event loop run: each is
// stopped, and the unload handler runs again once it has returned.
class ProgramShutDown {
public:
    // The splash, the icon and the pre-seed are the window's.
    ProgramShutDown(frmMain& window, std::unique_ptr<frmSplash>& splash, NotificationAreaIcon& icon,
                    CachePreSeed& preSeed);
    ProgramShutDown(const ProgramShutDown&) = delete;
    ProgramShutDown& operator=(const ProgramShutDown&) = delete;

    // False while the steps must wait for what runs under them (which is then asked to stop).
    bool mayRun();
    void run();

private:
    frmMain& m_window;
    std::unique_ptr<frmSplash>& m_splash;
    NotificationAreaIcon& m_icon;
    CachePreSeed& m_preSeed;
    // The channel was busy: its long work is abandoned once, and the unload follows.
    bool m_channelAbandoned = false;
};
