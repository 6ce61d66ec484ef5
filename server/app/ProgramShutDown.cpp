#include "server/app/ProgramShutDown.h"

#include "server/app/CachePreSeed.h"
#include "server/app/NotificationAreaIcon.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmMain.h"
#include "server/app/frmSplash.h"
#include "server/audio/cAudioCompress.h"
#include "server/settings/cHUBServerSettings.h"

#include <QApplication>
#include <QTimer>

#include <utility>

ProgramShutDown::ProgramShutDown(frmMain& window, std::unique_ptr<frmSplash>& splash,
                                 NotificationAreaIcon& icon, CachePreSeed& preSeed)
    : m_window(window), m_splash(splash), m_icon(icon), m_preSeed(preSeed) {}

bool ProgramShutDown::mayRun() {
    // Never under a pre-seed's walk: it stops at once and the unload follows when it has returned.
    if (m_preSeed.holdUnload()) {
        return false;
    }
    // Never under a routine of the channel's that lets the event loop run (a request, a compression waited
    // for): what it does is abandoned, and the unload follows once it has returned.
    const auto& channel = m_window.clsCmdchannel;
    if (channel && channel->busy()) {
        if (!std::exchange(m_channelAbandoned, true)) {
            channel->abandonLongWork();
        }
        QTimer::singleShot(10, &m_window, [this] { m_window.Form_Unload(); });
        return false;
    }
    return true;
}

void ProgramShutDown::run() {
    m_window.connection().stop();
    // 1. Every other window, the last opened first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it != &m_window && (*it)->isVisible() && (*it) != m_splash.get()) {
            (*it)->close();
        }
    }
    m_splash.reset();
    // 2. The command channel (its own clean-up closes its sockets).
    if (m_window.clsCmdchannel) {
        m_window.clsCmdchannel->setEvents(nullptr);
        m_window.clsCmdchannel.reset();
    }
    // 3, 4.
    m_icon.ClearSysTray();
    TerminateTavona();
    cAudioCompress::setRecordFormatSource(nullptr);
    cHUBServerSettings::setDataLocationProvider(nullptr);
    // 5. Files are opened and closed for each line, so none is left open here.
    if (m_window.WindowSubclasser) {
        m_window.WindowSubclasser->Detach();
    }
}
