/*
 * Runs the cache pre-seed for the main window, from the dialog to the walk and any unload held
 * back meanwhile. The walk is a local of PreSeedCache, and m_walk points to it only while Run is
 * executing. The window's callbacks pump the message loop during Run, so a menu click, a cancel or
 * an unload can arrive inside that call; each tests m_walk first.
 */
#include "server/app/CachePreSeed.h"

#include "platform/playout/PlayoutGlobals.h"
#include "server/app/CacheSeedWalk.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmCacheSeed.h"
#include "server/app/frmMain.h"
#include "server/settings/cHUBServerSettings.h"

CachePreSeed::CachePreSeed(frmMain& window) : m_window(window) {}

void CachePreSeed::mnuPreseedCache_Click() {
    if (m_walk || !m_window.ServerSettings) {
        return;
    }
    if (!m_dialog) {
        m_dialog = new frmCacheSeed(&m_window);
    }
    m_dialog->Settings = m_window.ServerSettings.get();
    m_dialog->exec();
    // The dialog runs its own event loop, so the window may have been unloaded before exec
    // returns.
    if (!m_dialog->StartCart.empty() && !m_window.isUnloaded()) {
        PreSeedCache(m_dialog->StartCart, m_dialog->EndCart, m_dialog->DeleteExistingCache);
    }
}

void CachePreSeed::PreSeedCache(const std::string& strHDStart, const std::string& strHDEnd,
                                bool bForceReCache) {
    const auto& settings = m_window.ServerSettings;
    const auto& channel = m_window.clsCmdchannel;
    if (m_walk || !channel || !gPlayoutAudio || !settings) {
        return;
    }
    CacheSeedWalk walk(channel->audioCache(), *gPlayoutAudio);
    // The program folder may be read-only: the errors file lives with the other logs.
    walk.ErrorsFile = settings->LogsFolder + "/" + CacheSeedWalk::kErrorsFileName;
    walk.WMAPrxFile = ProgramFolder() + "/hub.prx";
    walk.view.history = [this](const std::string& text) { m_window.AddToHistory(text); };
    walk.view.caption = [this](const std::string& text) { m_window.showCurrentFile(text); };
    walk.view.started = [this] { m_window.DrawProgress(0); };
    walk.view.progress = [this](int32_t percent) { m_window.DrawProgress(percent); };
    walk.view.running = [this](bool running) { m_window.showPreSeedRunning(running); };
    m_walk = &walk;
    walk.Run(strHDStart, strHDEnd, bForceReCache);
    // Cleared before the held unload runs, so that holdUnload no longer answers true, and before
    // the local walk is destroyed.
    m_walk = nullptr;
    if (m_unloadAfterWalk) {
        m_unloadAfterWalk = false;
        m_window.Form_Unload();
    }
}

void CachePreSeed::cancel() {
    if (m_walk) {
        // Only a request: the walk reads the flag at its next progress event or before its next
        // item.
        m_walk->CancelPreSeed = true;
    }
}

bool CachePreSeed::holdUnload() {
    if (!m_walk) {
        return false;
    }
    // The walk is still on the call stack here, so the unload is only noted; PreSeedCache carries
    // it out after Run returns.
    m_unloadAfterWalk = true;
    m_walk->CancelPreSeed = true;
    m_walk->ShowFinalMessage = false;
    if (m_window.clsCmdchannel) {
        m_window.clsCmdchannel->abandonLongWork();
    }
    return true;
}
