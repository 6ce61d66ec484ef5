/*
 * Carries a command connection from acceptance to its end. Connected() seeds the idle tracker and
 * starts the timer; each tick measures the idle time and may call ResetConnection(), which listens
 * again through the port. Ends reported by the channel and ends noticed after listening again meet
 * in connectionEnded(), which clears the shown user, stops the timer and tells the port.
 * m_connectionOpen keeps a reset or a failure from reporting an end when no accepted connection is
 * open.
 */
#include "server/app/ConnectionWatch.h"

#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDateTimeUtility.h"
#include "server/app/CommandPort.h"
#include "server/app/HistoryWriter.h"
#include "server/general/krGeneral.h"
#include "server/protocol/cNetServerCmdChannel.h"
#include "server/settings/cHUBServerSettings.h"

#include <QDateTime>
#include <QTimer>

#include <utility>

namespace {

// The tick's spacing also sets how late a drop can come: with a limit of 300 seconds, a client
// seen at exactly 300 stays and goes at the next tick, at about 330.
constexpr int kIdleCheckMs = 30000;

} // namespace

// The settings and channel are held as references to the owner's pointers, not to the objects, so
// the watch sees them filled or replaced later. Both pointers must outlive it, and methods test
// them before use because they may still be empty.
ConnectionWatch::ConnectionWatch(const std::unique_ptr<cHUBServerSettings>& settings,
                                 const std::unique_ptr<cNetServerCmdChannel>& channel, CommandPort& port,
                                 View view)
    : m_settings(settings), m_channel(channel), m_port(port), m_view(std::move(view)),
      m_tmrIdleTimeout(std::make_unique<QTimer>()), m_clock([] { return IdleTracker::Clock::now(); }) {
    m_tmrIdleTimeout->setInterval(kIdleCheckMs);
    // Capturing this is sound because the watch owns the timer: the connection goes when the timer
    // does.
    QObject::connect(m_tmrIdleTimeout.get(), &QTimer::timeout, [this] { tmrIdleTimeout_Timer(); });
}

// Defined here because the header only declares QTimer, and unique_ptr needs the complete type to
// delete it.
ConnectionWatch::~ConnectionWatch() = default;

void ConnectionWatch::ResetConnection(bool bAsk) {
    if (!m_channel || !m_settings) {
        return;
    }
    // The question is put only for a connected client; the idle check passes false, since nobody
    // may be there to answer.
    if (m_channel->Connected() && bAsk) {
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
    m_port.listen();
    // Listening again drops the client without a close event from the channel: the watch ends it here.
    if (m_connectionOpen && !m_channel->Connected()) {
        // If the channel did report the close while listening, the flag is already false and the
        // end is not recorded twice.
        connectionEnded();
    }
    logStatus();
    // With no client there is nothing to time; Connected() starts the timer again.
    m_tmrIdleTimeout->stop();
}

void ConnectionWatch::logStatus() {
    if (m_channel) {
        m_view.history("Command Status: " + m_channel->ConnectStatus());
    }
}

void ConnectionWatch::tmrIdleTimeout_Timer() {
    if (!m_settings || !m_channel || !m_settings->IdleAllowTimeout) {
        return;
    }
    // A client the server works for is not idle, however long the work takes. Taking what it sent may have
    // found it gone (a too long line).
    if (m_channel->WorkUnderWay()) {
        m_idle.busy(m_clock());
        return;
    }
    if (!m_channel->Connected()) {
        return;
    }
    const int64_t idle = m_idle.idleSeconds(m_clock(), m_channel->LastActive(), DateTimeUtility.Now());
    if (idle > m_settings->IdleTimeoutSecs) {
        m_view.history("Disconnecting user from server due to inactivity");
        ResetConnection(false);
    }
}

void ConnectionWatch::stop() {
    m_tmrIdleTimeout->stop();
}

bool ConnectionWatch::idleTimerEnabled() const {
    return m_tmrIdleTimeout->isActive();
}

void ConnectionWatch::Connected() {
    m_view.history("Command Connection accepted on port " + std::to_string(m_channel->LocalPort()) +
                   " from " + m_channel->RemoteIP() + ":" + std::to_string(m_channel->RemotePort()));
    DebugLog("Enable idle timer", dbmDefault, krNoIndent);
    // The channel's present date is stored as already seen, so a date left by the previous client
    // is not taken for a request from this one.
    m_idle.connected(m_clock(), m_channel->LastActive());
    m_tmrIdleTimeout->start();
    m_connectionOpen = true;
}

void ConnectionWatch::ConnectionClose() {
    connectionEnded();
}

// A failed connection is closed already; it ends like any other once its reason is in the history.
void ConnectionWatch::ConnectionFail(const std::string& strReason) {
    m_view.history("Command Connection Failed: " + strReason);
    m_tmrIdleTimeout->stop();
    // A failure before any client was accepted leaves only the failure row, without a "Closed"
    // row.
    if (m_connectionOpen) {
        connectionEnded();
    }
}

// Every end of the command connection, whoever ends it: nobody is shown as connected any more.
void ConnectionWatch::connectionEnded() {
    // Cleared before the callbacks run, so a reset reached from one of them does not report the
    // same end again.
    m_connectionOpen = false;
    m_view.history("Command Connection Closed");
    m_view.noUser();
    m_tmrIdleTimeout->stop();
    m_port.sessionEnded();
}

void ConnectionWatch::UserLoginAttempt(const std::string& strUsername, int32_t eReason) {
    // Zero means success; any other value is a refusal and goes into the row as its number.
    if (eReason == 0) {
        m_view.history("User " + strUsername + " logged in");
        m_view.user(HistoryWriter::withoutControlCharacters(strUsername),
                    HistoryWriter::generalDate(QDateTime::currentDateTime()));
    } else {
        m_view.history("User " + strUsername + "'s attempt to log in failed: " + std::to_string(eReason));
    }
}

void ConnectionWatch::DatabaseOpened(const std::string& strDBID) {
    m_view.history("Database " + strDBID + " opened");
}

void ConnectionWatch::DatabaseOpenFail(const std::string& strDBID, const std::string& strReason) {
    m_view.history("Open Database (" + strDBID + ") Failed: " + strReason);
}

void ConnectionWatch::CacheCleared() {
    m_view.history("Server Audio Cache has been cleared");
}

void ConnectionWatch::LogOperation(int32_t /*eAction*/, bool /*bSuccess*/,
                                   const std::string& strDescription) {
    m_view.history(strDescription);
}

void ConnectionWatch::ClipdeckOperation(int32_t /*eAction*/, bool /*bSuccess*/,
                                        const std::string& strDescription) {
    m_view.history(strDescription);
}
