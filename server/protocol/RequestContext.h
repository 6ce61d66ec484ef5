#pragma once

#include "platform/utility/tyDateTime.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"

#include <memory>
#include <string>

class cHoldJournal;
class cHUBServerSettings;
class cNetServerCmdChannel;
class DirectoryInterface;
class PlayoutAudio;
class TavonaLibraries;

// What a request handler may use of the channel it runs on: the reply, the parameters, the host's events,
// the objects the host gave the channel and the holds the connection has taken. It is the one place that
// reaches into the channel's own state for the request groups.
class RequestContext {
public:
    explicit RequestContext(cNetServerCmdChannel& channel) : m_channel(channel) {}

    // A reply on the connection the request came on; false when it could not be sent.
    bool reply(const std::string& strMsg, const std::string& strParams, const std::string& strMsgID);
    // A reply whose params are already escaped as the line carries them.
    bool replyEscaped(const std::string& strMsg, const std::string& escapedParams,
                      const std::string& strMsgID);
    cNetServerCmdChannelEvents& events();

    static std::string param(const std::string& strParam, const char* name, bool postProcess = true);
    // Set when the numeric value at the start of the parameter's text is exactly 1.
    static bool flagParam(const std::string& strParam, const char* name);
    // A log-item reference parameter; false when its text is not a date.
    static bool referenceParam(const std::string& strParam, const char* name, Date& reference);

    cHUBServerSettings& settings();
    PlayoutAudio& playout();
    DirectoryInterface& directory();
    TavonaLibraries& libraries();

    // An item the connection holds has moved: its hold follows it to the new place, so that its release
    // finds it there.
    void holdMoved(Date from, Date to);

private:
    cNetServerCmdChannel& m_channel;
};
