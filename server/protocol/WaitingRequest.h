#pragma once

#include "server/audio/AudioWorkQueue.h"
#include "server/general/FileHandle.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class DirectoryContact;

// What becomes of a request when its client closes before the request has been answered.
enum class AfterClose {
    Drop,     // it only reads (nobody reads its reply), or it holds an item (holds end with the connection)
    CarryOut, // it changes something the client asked for, while the client counts as logged in
    LogOut,   // it starts over: the changes after it are not carried out
    LogIn,    // it logs in again: checked, it decides whether the changes after it are carried out
};

// One request line of a client, as the channel handles it.
struct RequestLine {
    // The client's connection: each accepted one has its own number.
    uint64_t connection = 0;
    std::string word;
    std::string params;
    std::string msgid;
    AfterClose afterClose = AfterClose::Drop;
};

// The one request that cannot be answered yet, held as a value: its line, what it waits for (the uploads it
// follows to be stored, a compression, a password check), what becomes of it when its client closes and the
// keep-alive line it owes meanwhile. Once what it waits for has come the request goes on: its line is handled
// again, and finds here the outcome it waited for. A wait for the server's work holds every later line, of
// its client and of the next; a password check holds only its own client's lines and any further login.
class WaitingRequest : public QObject {
public:
    // How long a request of a client that has left follows that client's own uploads still coming, from its
    // leave: a slow or half-dead link of a client that has gone never holds the next one for longer.
    static constexpr int kLeftClientReceiptsMs = 3000;

    // The uploads a request follows: those of the item (of any with an empty audioFile) past their receipt
    // and not yet stored (with throughCaching, not yet ended), and its client's own still coming (with
    // ownReceipt, of any item), until receiptsUntil when its client has left.
    struct Uploads {
        std::string audioFile;
        bool throughCaching = false;
        bool ownReceipt = false;
        std::optional<std::chrono::steady_clock::time_point> receiptsUntil = std::nullopt;
        // Whether the client's own uploads still coming are followed at that moment.
        bool followsReceipts(std::chrono::steady_clock::time_point now) const {
            return !receiptsUntil || now < *receiptsUntil;
        }
    };
    struct PasswordOutcome {
        std::shared_ptr<DirectoryContact> contact;
        bool matched = false;
    };
    // What the unit asks and tells its owner, on the event loop's thread.
    struct Hooks {
        // Whether uploads a request of that connection follows are still under way.
        std::function<bool(uint64_t connection, const Uploads& uploads)> uploadsUnderWay;
        // What the request waits for has come: it goes on once the owner is free.
        std::function<void()> ready;
        // A keep-alive line owed to the request's client: its msgid and the percentage of its compression.
        std::function<void(uint64_t connection, const std::string& msgid, int32_t percent)> keepAlive;
    };

    WaitingRequest(AudioWorkQueue& work, Hooks hooks);
    // Waits for a password check still running: its thread touches only its own copies.
    ~WaitingRequest() override;
    WaitingRequest(const WaitingRequest&) = delete;
    WaitingRequest& operator=(const WaitingRequest&) = delete;

    // Takes the line of a request that cannot be answered now, while none waits (the owner holds every line
    // that could wait behind the one waiting). keepAlive: the msgid the keep-alive lines carry, once a second
    // while it waits; "" owes none.
    void waitForUploads(const RequestLine& line, Uploads uploads, const std::string& keepAlive);
    // The compression of the item's part, a job of the work queue: its end is handed to compressed().
    void waitForCompression(const RequestLine& line, const std::string& reference, int32_t part,
                            std::shared_ptr<AudioWorkQueue::Job> job, const std::string& keepAlive);
    // Checks the password on a thread of its own.
    void waitForPasswordCheck(const RequestLine& line, std::shared_ptr<DirectoryContact> contact,
                              const std::string& password);

    bool waiting() const { return m_line.has_value(); }
    // A request of that connection is under way here.
    bool of(uint64_t connection) const { return m_line && m_line->connection == connection; }
    AfterClose afterClose() const { return m_line ? m_line->afterClose : AfterClose::Drop; }
    // The next line, of that connection with that word, must wait behind the request.
    bool holds(uint64_t connection, const std::string& word) const;
    // What it waits for has come.
    bool ready() const { return m_line && m_ready; }

    // An upload moved on (its receipt, storing or caching ended): a wait for uploads may be over.
    void uploadsChanged();
    // The client on that connection has left: a request of its follows its uploads still coming until then.
    void clientLeft(uint64_t connection, std::chrono::steady_clock::time_point receiptsUntil);
    // The percentage of the compression the request waits for.
    void progress(int32_t percent);
    // The compression ended: the part's file, opened; none when the cache could not be made.
    void compressed(FileHandle file);

    // The ready request's line, to be handled again; its outcome stays here until that handling has ended.
    RequestLine resume();
    // During that handling: the outcome it waited for, taken once.
    std::optional<FileHandle> takePrepared(const std::string& reference, int32_t part);
    std::optional<PasswordOutcome> takePasswordOutcome();
    // The handling has ended: an outcome it left untaken goes.
    void resumed();

    // The request goes unanswered (its client has gone and it only read, or everything ends): a compression
    // it waits for is cancelled. A password check runs to its end but decides nothing.
    void abandon();

private:
    enum class Awaits { Uploads, Compression, PasswordCheck };
    void take(const RequestLine& line, Awaits awaits, const std::string& keepAlive);
    void becomeReady();
    void stopTimers();
    // The wait for a left client's uploads still coming ends then: its request is looked at again.
    void boundReceipts(std::chrono::steady_clock::time_point until);
    void joinCheck();

    AudioWorkQueue& m_work;
    Hooks m_hooks;
    QTimer m_keepAlive;
    QTimer m_receiptsBound;
    // The last keep-alive line sent: a request that waits again keeps its rhythm of one a second.
    uint64_t m_keepAliveConnection = 0;
    std::string m_keepAliveSentTag;
    std::chrono::steady_clock::time_point m_keepAliveSent{};

    std::optional<RequestLine> m_line;
    Awaits m_awaits = Awaits::Uploads;
    bool m_ready = false;
    std::string m_keepAliveTag;
    int32_t m_percent = 0;
    Uploads m_uploads;
    std::shared_ptr<AudioWorkQueue::Job> m_job;
    std::string m_reference;
    int32_t m_part = 0;

    // The outcome of the request being handled again.
    std::optional<FileHandle> m_prepared;
    std::optional<PasswordOutcome> m_passwordOutcome;

    // The password check's own copies, touched by its thread until it is joined.
    struct Check {
        std::shared_ptr<DirectoryContact> contact;
        std::string password;
        bool matched = false;
    };
    std::unique_ptr<Check> m_check;
    std::thread m_checker;
    // Counts checks, so that the end of one abandoned meanwhile is known as such.
    uint64_t m_checks = 0;
};
