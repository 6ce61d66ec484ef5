#pragma once

#include "platform/utility/tyDateTime.h"
#include "server/general/FileHandle.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"

#include <memory>
#include <string>

class DirectoryContact;
class cHUBServerSettings;
class cNetServerCmdChannel;
class DirectoryInterface;
class LogItemHolds;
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
    // The settings and the playout system's audio interface are both set.
    bool hasObjects() const;
    // The address of the client on the command connection; "" without one.
    std::string remoteAddress() const;
    DirectoryInterface& directory();
    TavonaLibraries& libraries();

    // The login state of the connection. A logged-in client that is logged out has the grace time again.
    void logOut();
    // The password is checked on a thread of its own; the login is decided when it is done.
    void checkPassword(const std::string& username, const std::string& password,
                       std::shared_ptr<DirectoryContact> contact, const std::string& strMsgID);
    // Tells the host of the attempt and replies: reason 0 logs the client in.
    void decideLogin(const std::string& username, int32_t reason, const std::string& strMsgID);

    // The holds the connection takes on log items.
    LogItemHolds& holds();

    // The audio cache and the data port.
    // While an item's audio is prepared, the client is told now and then that the request still runs (once a
    // second while it waits).
    void startKeepAlive(const std::string& strMsgID);
    void stopKeepAlive();
    // Makes the item's cache files current off the event loop's thread and opens the part the download serves
    // into file (none when the cache cannot be made). False when the request waits for that: it is handled
    // again once the compression has ended, and its client's later lines wait until then.
    bool prepareDownload(const std::string& HDRef, int32_t part, FileHandle& file);
    // The client the request came from has gone (or was dropped) while it ran.
    bool clientLeft() const;
    // The whole item's cache file for that audio file.
    std::string cacheFile(const std::string& audioFile) const;
    // Makes the data port listen for the one transfer just announced; false when it cannot listen.
    bool announceDownload(const std::string& reference, FileHandle file);
    bool announceUpload(const std::string& reference, const std::string& audioFile, Date modified);
    // The client never heard of the announcement (its reply could not be written): it is withdrawn.
    void withdrawTransfer();
    // The request waits until the uploads it follows are stored (with throughCaching, have ended): those of
    // the item ("" any item) received before it, and its client's own still coming, of the item or (with
    // ownReceipt, for a request that announces) of any; false when there are none. A request that waits is
    // handled again once they are; its client's later lines wait until then.
    bool waitForUploads(const std::string& audioFile, bool throughCaching, bool ownReceipt);
    // The client's connection: each accepted one has its own number.
    uint64_t connection() const;
    // The item is being deleted: its uploads make no cache, and once it is gone none is stored and its
    // cache files go.
    void stopUploadCaching(const std::string& audioFile);
    void itemDeleted(const std::string& audioFile);
    void cancelCompress();

private:
    cNetServerCmdChannel& m_channel;
};
