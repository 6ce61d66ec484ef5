#pragma once

#include "platform/utility/tyDateTime.h"
#include "server/general/FileHandle.h"
#include "server/protocol/WaitingRequest.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class cHUBServerSettings;
class DirectoryContact;
class DirectoryInterface;
class LogItemHolds;
class PlayoutAudio;
class RequestChannel;
class TavonaLibraries;

// One request of a client from its line to its answer: the line and its connection, its parameters, its
// replies, the keep-alive lines it owes and the ways it may wait. A handler takes it and reaches the channel
// only through it.
//
// The rule for a handler: a request that cannot be answered yet waits (for uploads to be stored, a
// compression, a password check) and its handler returns at once. Once the wait is over the line is handled
// again, as a new Request, from the handler's first line, and finds there what it waited for. So whatever a
// handler does before a wait point is done twice and must be safe to do twice: reading and checking are; a
// reply or a change is made only where no wait follows it.
class Request {
public:
    Request(RequestChannel& channel, RequestLine line);
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    const RequestLine& line() const { return m_line; }
    // The connection the request came on.
    uint64_t connection() const { return m_line.connection; }
    const std::string& params() const { return m_line.params; }
    const std::string& msgid() const { return m_line.msgid; }
    std::string param(const char* name, bool postProcess = true) const;
    // Set when the numeric value at the start of the parameter's text is exactly 1.
    bool flagParam(const char* name) const;
    // A log-item reference parameter; false when its text is not a date.
    bool referenceParam(const char* name, Date& reference) const;

    // A reply with the request's message id on the connection it came on; false when it could not be sent
    // (its client has gone since the request began). A request of a client that had closed before it was
    // handled replies to nobody: its replies count as given.
    bool reply(const std::string& strMsg, const std::string& strParams);
    // A reply whose params are already escaped as the line carries them.
    bool replyEscaped(const std::string& strMsg, const std::string& escapedParams);
    // The client had closed before the request was handled.
    bool ofClosedClient() const { return m_ofClosedClient; }
    // The client the request came from has gone (or was dropped), before the request or while it ran.
    bool clientLeft() const;

    cNetServerCmdChannelEvents& events();
    cHUBServerSettings& settings();
    PlayoutAudio& playout();
    DirectoryInterface& directory();
    TavonaLibraries& libraries();
    // The holds the connection takes on log items.
    LogItemHolds& holds();

    // The login state of the connection. A logged-in client that is logged out has the grace time again.
    void logOut();
    // The password is checked on a thread of its own: nothing while that runs (the request waits), then the
    // outcome, when the request is handled again.
    std::optional<WaitingRequest::PasswordOutcome> checkedPassword(std::shared_ptr<DirectoryContact> contact,
                                                                   const std::string& password);
    // Tells the host of the attempt and replies: reason 0 logs the client in.
    void decideLogin(const std::string& username, int32_t reason);

    // While an item's audio is prepared, the client is told now and then that the request still runs (once a
    // second while it waits), with the request's message id.
    void startKeepAlive() { m_keepAliveOwed = m_line.msgid; }
    void stopKeepAlive() { m_keepAliveOwed.clear(); }
    // The message id of the keep-alive lines owed; "" for none.
    const std::string& keepAliveOwed() const { return m_keepAliveOwed; }
    // The request waits until the uploads it follows are stored (with throughCaching, have ended): those of
    // the item ("" any item) received before it, and its client's own still coming, of the item or (with
    // ownReceipt, for a request that announces) of any; false when there are none. A request that waits is
    // handled again once they are; its client's later lines wait until then.
    bool waitForUploads(const std::string& audioFile, bool throughCaching, bool ownReceipt);
    // Makes the item's cache files current off the event loop's thread and opens the part the download serves
    // into file (none when the cache cannot be made). False when the request waits for that: it is handled
    // again once the compression has ended, and its client's later lines wait until then.
    bool prepareDownload(const std::string& HDRef, int32_t part, FileHandle& file);

    // The audio cache and the data port.
    // The whole item's cache file for that audio file.
    std::string cacheFile(const std::string& audioFile) const;
    // Makes the data port listen for the one transfer just announced; false when it cannot listen.
    bool announceDownload(const std::string& reference, FileHandle file);
    bool announceUpload(const std::string& reference, const std::string& audioFile, Date modified);
    // The client never heard of the announcement (its reply could not be written): it is withdrawn.
    void withdrawTransfer();
    // The item is being deleted: its uploads make no cache, and once it is gone none is stored and its
    // cache files go.
    void stopUploadCaching(const std::string& audioFile);
    void itemDeleted(const std::string& audioFile);
    void cancelCompressions();

private:
    RequestChannel& m_channel;
    RequestLine m_line;
    // Its replies go nowhere and count as given.
    bool m_ofClosedClient = false;
    std::string m_keepAliveOwed;
};
