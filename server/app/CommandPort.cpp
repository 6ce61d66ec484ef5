#include "server/app/CommandPort.h"

#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "server/protocol/cNetServerCmdChannel.h"
#include "server/protocol/frmSocket.h"
#include "server/settings/cHUBServerSettings.h"

#include <QTimer>

#include <utility>

CommandPort::CommandPort(const std::unique_ptr<cHUBServerSettings>& settings, const std::string& settingsKey,
                         const std::unique_ptr<cNetServerCmdChannel>& channel,
                         std::function<void(const std::string& text)> history,
                         std::function<void()> listenAgain)
    : m_settings(settings), m_settingsKey(settingsKey), m_channel(channel), m_history(std::move(history)),
      m_listenAgain(std::move(listenAgain)) {}

void CommandPort::listen() {
    cNetServerCmdChannel& channel = *m_channel;
    const int32_t port = m_settings->ListenPort;
    if (channel.listen(port)) {
        m_servedPort = port;
        return;
    }
    m_history("Unable to listen for connections on port " + std::to_string(port) + ": " +
              channel.ListenError());
    // A new port taken since it was checked: the port that served before serves again, and stays set.
    if (m_servedPort != 0 && m_servedPort != port && channel.listen(m_servedPort)) {
        keep(m_servedPort);
    }
}

void CommandPort::changed(int32_t before) {
    const int32_t port = m_settings->ListenPort;
    if (port == before || !m_channel) {
        return;
    }
    // The old port serves until the new one is known to be free; a taken one is not taken on.
    if (const std::string why = whyNotFree(port); !why.empty()) {
        keep(m_servedPort != 0 ? m_servedPort : before);
        MsgBox("The server cannot listen on port " + std::to_string(port) + ": " + why + ".\r\n\r\n" +
                   (m_servedPort != 0
                        ? "It goes on listening on port " + std::to_string(m_servedPort) + ", and "
                        : std::string("The ")) +
                   "the command port stays " + std::to_string(m_settings->ListenPort) + ".",
               MsgBoxStyle::vbExclamation, App().Title);
        return;
    }
    // A new command port is listened on at once, unless that would drop the client: then at its end.
    if (!m_channel->Connected()) {
        m_history("Command port changed to " + std::to_string(port));
        m_listenAgain();
        return;
    }
    m_changePending = true;
    m_history("Command port changed to " + std::to_string(port) +
              ": the server listens on it when the connected user's session ends");
    MsgBox("The server goes on listening on port " + std::to_string(before) +
               " while the connected user's session lasts, and on port " + std::to_string(port) +
               " as soon as it ends.",
           MsgBoxStyle::vbInformation, App().Title);
}

void CommandPort::sessionEnded() {
    if (!std::exchange(m_changePending, false)) {
        return;
    }
    // Not from inside the channel's own event: the channel listens again once it has returned. The old port
    // serves on unless the new one is free now.
    QTimer::singleShot(0, this, [this] {
        if (whyNotFree(m_settings->ListenPort).empty()) {
            m_listenAgain();
        } else {
            keep(m_servedPort);
        }
    });
}

// Listens on the port for a moment, while the port in use goes on serving.
std::string CommandPort::whyNotFree(int32_t port) {
    if (port == m_servedPort) {
        return {};
    }
    frmSocket probe;
    const std::string why = probe.listen(port) ? std::string() : probe.ListenError();
    probe.close();
    if (!why.empty()) {
        m_history("Unable to listen for connections on port " + std::to_string(port) + ": " + why);
    }
    return why;
}

// A new command port that cannot be listened on is not kept: the settings go back to the old one.
void CommandPort::keep(int32_t port) {
    m_settings->ListenPort = port;
    m_settings->SaveSettings(m_settingsKey);
    m_history("Command port stays " + std::to_string(port));
}
