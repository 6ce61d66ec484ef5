#pragma once

#include "platform/utility/tyDateTime.h"
#include "server/audio/AudioCache.h"
#include "server/audio/AudioWorkQueue.h"
#include "server/audio/cAudioCompress.h"
#include "server/general/FileHandle.h"
#include "server/protocol/RequestContext.h"
#include "server/protocol/WaitingRequest.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class cCopyAudioFileNCT;
class DirectoryContact;
class cHoldJournal;
class LogItemHolds;
class cHUBServerSettings;
class HDItem;
class DirectoryInterface;
class PlayoutAudio;
class TavonaLibraries;
class RoutineTrace;
class frmSocket;
class AudioRequests;
class AudioTransfers;
class GeneralRequests;
class LogRequests;

// The server's end of the command protocol: one client at a time, request lines in, reply lines out.
class cNetServerCmdChannel : public QObject {
    Q_OBJECT
public:
    cNetServerCmdChannel();
    ~cNetServerCmdChannel() override;

    // The last request line of a logged-in client, or the last byte its own transfer on the data port moved,
    // if later: a transfer under way is activity.
    Date LastActive() const;
    // The server works for the connected client: a request of its runs or waits (for an upload to be stored,
    // a compression, a password check), or lines it sent wait to be handled. Such a client is not idle. What
    // the client has sent is taken from the system first, so a line counts from its arrival, read or not.
    bool WorkUnderWay();
    std::shared_ptr<cHUBServerSettings> Settings;
    std::shared_ptr<PlayoutAudio> PlayoutSys;
    std::shared_ptr<DirectoryInterface> ContactsDirectory;
    std::shared_ptr<TavonaLibraries> Tavona;
    bool Connected() const { return m_connected; }
    std::string RemoteIP() const;
    int32_t RemotePort() const;
    std::string ConnectStatus() const;
    bool listen(int32_t iPort);
    // Why the last listen failed ("Address already in use"); "" after one that worked.
    const std::string& ListenError() const { return m_listenError; }
    int32_t LocalPort() const;
    std::string ZipString(const std::string& str) const { return str; }
    std::string UnZipString(const std::string& str) const { return str; }
    // Makes the item's cache files (whole, intro and extro) current; with no compressor the channel's own
    // compresses. True when they were current or were made. The compression runs off the event loop's thread
    // while the caller waits here, the event loop running on.
    bool CacheHDItem(const std::string& HDRef, cAudioCompress* clsExternalCompressor);
    // Deletes the item's three cache files; true when all three were deleted.
    bool DeleteCacheHDItem(const std::string& HDRef);
    // The channel's audio cache, whose compressions share the channel's work thread.
    AudioCache& audioCache() { return *m_cache; }

    void setEvents(cNetServerCmdChannelEvents* events) { m_events = events; }

    // A routine of the channel's is under way further up the stack (a request whose host handler lets the
    // event loop run, a CacheHDItem waiting for its compression): the channel must not be released until it
    // has returned.
    bool busy() const;
    // Stops what runs long, releasing nothing: every compression is cancelled and the data port abandons its
    // transfer, so a routine under way returns soon and normally.
    void abandonLongWork();

    // Longest request line taken; a client that sends more without CR LF is dropped.
    static constexpr size_t kMaxLineLength = 1 << 20;
    // Text waiting in all, complete lines included, while a request runs.
    static constexpr size_t kMaxBufferedText = 16 * kMaxLineLength;
    // The socket takes no more than this from the network while it is not read, so a client that sends
    // during a long request is held back by TCP; one byte more than the text that may wait.
    static constexpr size_t kReadBufferSize = kMaxBufferedText + 1;
    // Received text and request parameters are traced up to this many bytes, then only their length.
    static constexpr size_t kTracedTextLength = 256;
    // Refusals under way at once; further connection requests are closed without a line.
    static constexpr size_t kMaxRefusals = 4;
    // How long an announced transfer waits for its connection on the data port.
    void setTransferWindow(int ms);
    // How long a transfer on the data port may move no byte before it is abandoned.
    void setTransferIdleLimit(int ms);
    // How long a connection may stay without a successful login before it is dropped, so that a client that
    // never logs in cannot keep the one slot.
    static constexpr int kLoginGraceMs = 60000;
    void setLoginGraceTime(int ms) { m_loginGraceMs = ms; }
    // Failed logins a connection may make; the last of them drops it, as a login service does.
    static constexpr int kMaxFailedLogins = 3;

    // Where the channel records the held marks it sets (cHoldJournal::defaultPath() unless set); read again
    // from there. Marks recorded by an earlier run are cleared when the channel listens.
    void setHoldJournal(const std::string& path);
    const cHoldJournal& holdJournal() const;

    // The params of the reply to HUBC_GETLOGSECTION with these request params, escaped as the line carries
    // them, from the station database open now.
    std::string logSectionParams(const std::string& strParam) const;

private:
    void onConnectionRequest();
    void onDataArrival();
    // Lines are handled one per pass of the event loop, so that a close, the timers and the operator's window
    // are seen between them.
    void scheduleLines();
    void handleOneLine();
    // The requests a logged-in client sent before it closed that change something: carried out after its
    // close, one per pass of the event loop, before any line of a later client.
    void keepEditsOfClosedClient();
    void handleLeftLine();
    // The waiting request whose wait is over is handled again.
    void resumeWaiting();
    // Handles the line as a request of its connection, whether that client is connected or has closed.
    void runLine(const RequestLine& line);
    // Complete lines wait in the receive buffer from m_taken on.
    bool lineWaits() const;
    // The word of the next complete line; "" when none has come whole.
    std::string nextWord() const;
    // The next complete line of the receive buffer; false when none has come whole.
    bool takeLine(std::string& line);
    // Runs work as a request of the connection of that generation; its lines wait until it is done.
    void runAsRequest(uint64_t generation, const std::function<void()>& work);
    // A closed client whose left lines and waiting request are all done is forgotten.
    void forgetDoneClosedClients();
    // The waiting request's line once its client has gone: only whether its later changes are carried out.
    void closedClientLoggedIn(uint64_t generation, bool admitted);
    // The login of the running request: checked on a thread of its own, then decided when it is handled
    // again.
    void checkPassword(const std::string& username, const std::string& password,
                       std::shared_ptr<DirectoryContact> contact, const std::string& strMsgID);
    // A client that was logged in has the grace time again to log in.
    void logOut();
    // Raises the attempt, replies, and drops a connection whose failures reached the limit.
    void decideLogin(const std::string& username, int32_t reason, const std::string& strMsgID);
    // Appends what the socket holds to the receive buffer (with fromSystem, also what the system holds that
    // the socket has not read yet); false when that dropped the client.
    bool takeArrivedText(bool fromSystem = false);
    static std::string tracedText(const std::string& text);
    bool receiveBufferOverflows() const;
    void onClose();
    void onError(const QString& description);
    // How the connected client's connection ends: it closed (however that was learned), it failed, the server
    // listens again (the operator's reset, the idle time-out, a port change) or the server drops it for a
    // rule the client broke (the grace time, failed logins, a too long line).
    enum class End { Close, Failure, Relisten, Drop };
    // Every end of the connection goes through here. But for a drop, every byte the client sent before it is
    // read first and a logged-in client's changes among its lines are carried out after it, as at a close.
    void endConnection(End end, const std::string& failure);
    void onLoginGraceOver();
    // Once the grace time is over, the client is dropped when the lines it sent in time are handled and no
    // login of its is under way, unless it has logged in.
    void dropWhenGraceOver();

    bool SendData(const std::string& strMsg, const std::string& strParams, const std::string& strMsgID,
                  int32_t index);
    // SendData on the connected client for params already escaped as the line carries them (the text
    // between the quotes of "params="); its trace text is made only while the trace is on.
    bool sendEscapedParams(const std::string& strMsg, const std::string& escapedParams,
                           const std::string& strMsgID);
    // A line of the server's own to the connected client, whatever request runs (the greeting, a
    // keep-alive).
    bool sendOwnLine(const std::string& strMsg, const std::string& strParams, const std::string& strMsgID);
    // A request of a client that has closed is running: its reply is dropped as given.
    bool closedClientsRequest(RoutineTrace& trace) const;
    // The socket a reply at index goes to; none (traced) when the index or the connection is gone.
    frmSocket* replySocket(int32_t index, RoutineTrace& trace);
    bool deliver(frmSocket& socket, const std::string& line);
    void CloseSocket(bool bError);
    void ProcessCommand(const std::string& strCmd, const std::string& strParam, const std::string& strMsgID);
    // False, with the frame's trace line, when an object the requests need is missing.
    bool objectsSet(RoutineTrace& trace) const;
    void dispatch(const std::string& strCmd, const std::string& strParam, const std::string& strMsgID);
    void refuse(class QTcpSocket* connection);

    // A request word's handler: a member of one request group, reached through the channel that owns it.
    using Handler = void (*)(cNetServerCmdChannel& channel, const std::string& strParam,
                             const std::string& strMsgID);
    struct Request {
        const char* word;
        Handler handler;
        AfterClose afterClose;
    };
    static std::span<const Request> requests();
    static AfterClose afterCloseOf(const std::string& word);
    template <auto Method>
    static void handle(cNetServerCmdChannel& channel, const std::string& strParam,
                       const std::string& strMsgID);
    template <class Group> Group& group();

    void dropConnectionState();
    cNetServerCmdChannelEvents& events();

    // The request groups' one way into the channel's state.
    friend class RequestContext;
    RequestContext m_context{*this};
    std::unique_ptr<GeneralRequests> m_generalRequests;
    std::unique_ptr<AudioRequests> m_audioRequests;
    std::unique_ptr<LogRequests> m_logRequests;

    std::unique_ptr<frmSocket> m_listen;
    std::unique_ptr<frmSocket> m_connection;
    std::vector<std::unique_ptr<frmSocket>> m_refusals; // slot 0 is never used
    cNetServerCmdChannelEvents* m_events = nullptr;

    Date m_lastActive = 0;
    bool m_connected = false;
    bool m_loggedIn = false;
    // The connection has logged in at some time: a login of it still being checked or waiting when it
    // closes decides whether the changes it sent after that login are carried out.
    bool m_loggedInOnce = false;
    std::string m_receiveBuffer;
    // Bytes of the receive buffer already cut into lines; dropped from its front now and then, not per line.
    size_t m_taken = 0;
    bool m_inDataArrival = false;
    bool m_linesScheduled = false;
    int m_failedLogins = 0;
    // Counts accepted and ended connections: a reply is delivered only to the connection its request came on.
    uint64_t m_generation = 0;
    std::string m_listenError;
    uint64_t m_requestGeneration = 0;
    bool m_inRequest = false;
    // Running a request of a client that has closed: its replies go nowhere and count as given.
    bool m_inLeftLine = false;
    // The line being handled now; a request that cannot be answered yet hands it to m_waiting.
    const RequestLine* m_running = nullptr;
    // The keep-alive lines the running request owes while it waits: its msgid, "" for none.
    std::string m_keepAliveOwed;
    std::deque<RequestLine> m_leftLines;
    // Each closed client with lines left or a request waiting, by its connection's generation: whether it
    // counts as logged in for them, and when it left.
    struct LeftClient {
        bool loggedIn = false;
        std::chrono::steady_clock::time_point leftAt{};
    };
    std::map<uint64_t, LeftClient> m_leftClients;
    // Until when a request of that client follows its own uploads still coming.
    std::chrono::steady_clock::time_point receiptsUntil(uint64_t connection) const;
    // Runs while a connection has not logged in.
    QTimer m_loginGrace;
    int m_loginGraceMs = kLoginGraceMs;
    // The grace time is over; lines the client sent before then still to be handled.
    bool m_graceOver = false;
    size_t m_linesBeforeGraceOver = 0;

    // The lock list of the connected client, with its journal.
    std::unique_ptr<LogItemHolds> m_holds;

    // The audio cache and transfers (cNetServerCmdChannelAudio.cpp).
    void initialiseAudio();
    void terminateAudio();
    // Makes an item's cache current for the running request and opens the part it serves into file; false
    // when the request waits for the compression (it is handled again once that has ended). No file when the
    // cache could not be made.
    bool prepareDownload(const std::string& HDRef, int32_t part, FileHandle& file);
    // The running request waits for the uploads it follows; false when none is under way.
    bool waitForUploads(const std::string& audioFile, bool throughCaching, bool ownReceipt);
    bool uploadsUnderWay(uint64_t connection, const WaitingRequest::Uploads& uploads) const;
    void sendKeepAlive(uint64_t connection, const std::string& msgid, int32_t percent);
    // The audio item a cache operation works on; nothing (with the routine's Exit line) when it cannot be
    // had.
    std::shared_ptr<HDItem> cacheItem(const std::string& HDRef, RoutineTrace& trace) const;

    // Used on the work queue's thread only, one job at a time.
    std::unique_ptr<cAudioCompress> clsCompressor;
    std::unique_ptr<cCopyAudioFileNCT> clsAudioCopy;
    // Made over the work queue, whose handed-back events reach it: released after the queue.
    std::unique_ptr<AudioCache> m_cache;
    // The data port and its transfers; released after the queue, whose jobs' ends it hears.
    std::unique_ptr<AudioTransfers> m_transfers;
    // The request that cannot be answered yet; released after the queue, whose jobs' ends it hears.
    std::unique_ptr<WaitingRequest> m_waiting;
    // Released first: its thread may be working with the compressor, the copy engine and the cache.
    std::unique_ptr<AudioWorkQueue> m_work;
    // The stop flags of the compressions with the channel's own compressor, queued or running: a cancel
    // reaches them. A flag only this list holds belongs to a compression that has ended.
    std::vector<std::shared_ptr<std::atomic<bool>>> m_ownCompressions;
    std::shared_ptr<std::atomic<bool>> ownCompressionStop();
    void cancelOwnCompressions();

    // The last byte the connected client's transfer moved, as a date: taken once per change, so that the
    // idle rule sees a date that changes only when bytes move.
    mutable std::chrono::steady_clock::time_point m_seenMoved{};
    mutable Date m_movedAt = 0;
};
