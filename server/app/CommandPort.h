#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class cHUBServerSettings;
class cNetServerCmdChannel;

// The port the command channel listens on: the one the settings name, unless it cannot be listened on, when
// the port that served before serves again and stays set. A port changed in the settings is tried while the
// old one serves on, and listened on at once, or when the connected user's session ends.
class CommandPort : public QObject {
public:
    // The settings, their key and the channel are the window's, made by the start-up; listenAgain drops any
    // client and listens on the set port (the window's ResetConnection without its question).
    CommandPort(const std::unique_ptr<cHUBServerSettings>& settings, const std::string& settingsKey,
                const std::unique_ptr<cNetServerCmdChannel>& channel,
                std::function<void(const std::string& text)> history, std::function<void()> listenAgain);

    // Listens on the settings' port, or again on the one that served when that fails.
    void listen();
    // The settings' command port was changed from before, the channel serving.
    void changed(int32_t before);
    // The connected user's session ended: a change that waited for it is listened on, once the channel's
    // event has returned.
    void sessionEnded();

private:
    // Why the port cannot be listened on ("" when it can), tried while the port in use serves on.
    std::string whyNotFree(int32_t port);
    // Puts the settings' command port back to the one that serves (or was set), saved, with a history row.
    void keep(int32_t port);

    const std::unique_ptr<cHUBServerSettings>& m_settings;
    const std::string& m_settingsKey;
    const std::unique_ptr<cNetServerCmdChannel>& m_channel;
    std::function<void(const std::string& text)> m_history;
    std::function<void()> m_listenAgain;
    // A command port changed while a client was connected: listened on when that connection ends.
    bool m_changePending = false;
    // The command port the channel last listened on, 0 before it first did.
    int32_t m_servedPort = 0;
};
