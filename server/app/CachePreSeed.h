#pragma once

#include <string>

class CacheSeedWalk;
class frmCacheSeed;
class frmMain;

// The pre-seed of the audio cache as the main window runs it: the Tools entry's dialog, then the walk over
// the range, shown in the window's progress row. An unload asked for during the walk stops it, and follows
// once the walk has returned.
class CachePreSeed {
public:
    explicit CachePreSeed(frmMain& window);

    // The Tools menu's entry: the dialog, then the walk over the range it names.
    void mnuPreseedCache_Click();
    void PreSeedCache(const std::string& strHDStart, const std::string& strHDEnd, bool bForceReCache);
    // The progress row's Cancel button.
    void cancel();
    // An unload asked for: true while a walk runs, which then stops at once (without its final box, the
    // channel's long work abandoned); the unload follows once the walk has returned.
    bool holdUnload();
    // The running walk, else null.
    CacheSeedWalk* walk() const { return m_walk; }

private:
    frmMain& m_window;
    // A child of the window, made at its first use.
    frmCacheSeed* m_dialog = nullptr;
    CacheSeedWalk* m_walk = nullptr;
    bool m_unloadAfterWalk = false;
};
