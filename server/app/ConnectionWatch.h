#pragma once

#include "server/app/IdleTracker.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class CommandPort;
class QTimer;
class cHUBServerSettings;
class cNetServerCmdChannel;

// What the main window shows of the command connection: the channel's nine events become history rows and the
// connected user, a client idle too long is dropped, and "Reset Connection" drops any client and listens
// again.
class ConnectionWatch : public cNetServerCmdChannelEvents {
public:
    // Where the watch shows what happens.
    struct View {
        std::function<void(const std::string& text)> history;
        // The logged-in user and the time of the login.
        std::function<void(const std::string& user, const std::string& since)> user;
        std::function<void()> noUser;
    };

    // The settings and the channel are the window's, made by the start-up.
    ConnectionWatch(const std::unique_ptr<cHUBServerSettings>& settings,
                    const std::unique_ptr<cNetServerCmdChannel>& channel, CommandPort& port, View view);
    ~ConnectionWatch() override;

    // Drops any client (asked first when bAsk and one is connected) and listens again, with the status row.
    void ResetConnection(bool bAsk);
    // The status row: "Command Status: " and the channel's status.
    void logStatus();
    // The idle timer's tick: a connected client idle longer than the settings allow is dropped.
    void tmrIdleTimeout_Timer();
    // The program ends: no further tick.
    void stop();

    void Connected() override;
    void ConnectionFail(const std::string& strReason) override;
    void ConnectionClose() override;
    void UserLoginAttempt(const std::string& strUsername, int32_t eReason) override;
    void DatabaseOpened(const std::string& strDBID) override;
    void DatabaseOpenFail(const std::string& strDBID, const std::string& strReason) override;
    void CacheCleared() override;
    void LogOperation(int32_t eAction, bool bSuccess, const std::string& strDescription) override;
    void ClipdeckOperation(int32_t eAction, bool bSuccess, const std::string& strDescription) override;

    // For tests: the idle timer, and the monotonic clock the idle check reads.
    bool idleTimerEnabled() const;
    void setMonotonicClock(std::function<IdleTracker::Clock::time_point()> clock) {
        m_clock = std::move(clock);
    }

private:
    void connectionEnded();

    const std::unique_ptr<cHUBServerSettings>& m_settings;
    const std::unique_ptr<cNetServerCmdChannel>& m_channel;
    CommandPort& m_port;
    View m_view;
    std::unique_ptr<QTimer> m_tmrIdleTimeout;
    // A client's command connection was accepted and has not ended yet.
    bool m_connectionOpen = false;
    IdleTracker m_idle;
    std::function<IdleTracker::Clock::time_point()> m_clock;
};
