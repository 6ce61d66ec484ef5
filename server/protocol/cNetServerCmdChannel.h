#pragma once

#include "platform/utility/tyDateTime.h"
#include "server/audio/AudioCache.h"
#include "server/audio/AudioWorkQueue.h"
#include "server/audio/cAudioCompress.h"
#include "server/general/FileHandle.h"
#include "server/protocol/RequestChannel.h"
#include "server/protocol/WaitingRequest.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class cCopyAudioFileNCT;
class cHoldJournal;
class LogItemHolds;
class cHUBServerSettings;
class HDItem;
class DirectoryInterface;
class PlayoutAudio;
class TavonaLibraries;
class RoutineTrace;
class frmSocket;
class AudioTransfers;
class Request;

// The server's end of the command protocol: one client at a time, request lines in, reply lines out. Each
// line is handled as a Request, which reaches the channel through RequestChannel.
class cNetServerCmdChannel : public QObject, private RequestChannel {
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
    // Handles the line as a request of its connection, whether that client is connected or has closed; its
    // client's later lines wait until it is done.
    void runLine(RequestLine line);
    // Complete lines wait in the receive buffer from m_taken on.
    bool lineWaits() const;
    // The word of the next complete line; "" when none has come whole.
    std::string nextWord() const;
    // The next complete line of the receive buffer; false when none has come whole.
    bool takeLine(std::string& line);
    // A closed client whose left lines and waiting request are all done is forgotten.
    void forgetDoneClosedClients();
    // The waiting request's line once its client has gone: only whether its later changes are carried out.
    void closedClientLoggedIn(uint64_t generation, bool admitted);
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

    // Every line the channel writes: the word, its message id and its params (escaped already as the line
    // carries them when escaped is set). A request's reply goes only to the connection it came on; one of a
    // client that closed before its request was handled goes nowhere and counts as given. The trace text is
    // made only while the trace is on.
    bool sendLine(frmSocket* socket, const Request* request, const std::string& strMsg,
                  const std::string& params, bool escaped, const std::string& strMsgID);
    // A line of the server's own to the connected client, whatever request runs (the greeting, a
    // keep-alive).
    bool sendOwnLine(const std::string& strMsg, const std::string& strParams, const std::string& strMsgID);
    void CloseSocket(bool bError);
    void ProcessCommand(Request& request);
    // The objects the requests need are set: the settings and the playout system, and with everything the
    // libraries and the directory too. False, with the routine's Exit line when trace is given, when one is
    // missing.
    bool objectsSet(bool everything, RoutineTrace* trace) const;
    void dispatch(Request& request);
    void refuse(class QTcpSocket* connection);

    // A request word's handler, from one of the request groups.
    using Handler = void (*)(Request& request);
    struct Row {
        const char* word;
        Handler handler;
        AfterClose afterClose;
    };
    static std::span<const Row> requests();
    static AfterClose afterCloseOf(const std::string& word);

    void dropConnectionState();

    // What the requests, the holds and the transfers use of the channel.
    uint64_t connection() const override { return m_generation; }
    std::string remoteAddress() const override { return RemoteIP(); }
    bool reply(const Request& request, const std::string& strMsg, const std::string& params,
               bool escaped) override;
    cNetServerCmdChannelEvents& events() override;
    bool hasObjects() const override { return objectsSet(false, nullptr); }
    cHUBServerSettings& settings() override { return *Settings; }
    PlayoutAudio& playout() override { return *PlayoutSys; }
    DirectoryInterface& directory() override { return *ContactsDirectory; }
    TavonaLibraries& libraries() override { return *Tavona; }
    // A client that was logged in has the grace time again to log in.
    void logOut() override;
    // Raises the attempt, replies, and drops a connection whose failures reached the limit.
    void decideLogin(const Request& request, const std::string& username, int32_t reason) override;
    LogItemHolds& holds() override { return *m_holds; }
    WaitingRequest& waiting() override { return *m_waiting; }
    bool waitForUploads(const Request& request, const std::string& audioFile, bool throughCaching,
                        bool ownReceipt) override;
    bool prepareDownload(const Request& request, const std::string& HDRef, int32_t part,
                         FileHandle& file) override;
    std::string cacheFile(const std::string& audioFile) const override;
    bool announceDownload(const std::string& reference, FileHandle file) override;
    bool announceUpload(const std::string& reference, const std::string& audioFile, Date modified) override;
    void withdrawTransfer() override;
    void stopUploadCaching(const std::string& audioFile) override;
    void itemDeleted(const std::string& audioFile) override;
    void cancelCompressions() override;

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
    bool m_linesScheduled = false;
    int m_failedLogins = 0;
    // Counts accepted and ended connections: a reply is delivered only to the connection its request came on.
    uint64_t m_generation = 0;
    std::string m_listenError;
    // The connection whose request runs now, none between requests: a host's handler may let the event loop
    // run meanwhile, and the lines that come then wait until the request is done.
    std::optional<uint64_t> m_requestOf;
    std::deque<RequestLine> m_leftLines;
    // Each closed client with lines left or a request waiting, by its connection's generation: whether it
    // counts as logged in for them, and when it left.
    struct LeftClient {
        bool loggedIn = false;
        std::chrono::steady_clock::time_point leftAt{};
    };
    std::map<uint64_t, LeftClient> m_leftClients;
    // Until when a request of that client follows its own uploads still coming, once it has left.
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

    // The last byte the connected client's transfer moved, as a date: taken once per change, so that the
    // idle rule sees a date that changes only when bytes move.
    mutable std::chrono::steady_clock::time_point m_seenMoved{};
    mutable Date m_movedAt = 0;
};
