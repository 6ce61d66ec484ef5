#pragma once

#include "platform/utility/tyDateTime.h"
#include "server/audio/AudioWorkQueue.h"
#include "server/general/FileHandle.h"
#include "server/protocol/WaitingRequest.h"
#include "server/protocol/cNetDataChannel.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class AudioCache;
class cAudioCompress;
class cCopyAudioFileNCT;
class RequestChannel;

// The owner of every audio transfer of the data port, from its announcement to its end: a download until its
// last byte is taken, an upload until its history row is written (received, checked, converted, cached).
// The data port is handed the whole transfer when it is announced and asks nothing else of anyone; whatever
// else touches the same item or connection (a download or a delete of the item, another announcement, a
// close, the idle time-out) asks here first.
class AudioTransfers : public QObject, private cNetDataChannelEvents {
public:
    // What the uploads' work uses: the channel's own, on the work thread one job at a time.
    struct Tools {
        AudioWorkQueue& work;
        AudioCache& cache;
        cAudioCompress& compressor;
        cCopyAudioFileNCT& copier;
        // A stop flag for an upload's caching that a cancel of the channel's compressor reaches.
        std::function<std::shared_ptr<std::atomic<bool>>()> compressionStop;
        // An upload moved on (its receipt, its storing or its caching ended): a request may wait no more.
        std::function<void()> uploadsChanged;
    };

    // The channel tells the connected client (the only one the port serves), the station objects and where
    // the host's events go.
    AudioTransfers(RequestChannel& channel, Tools tools);
    // Abandons the transfer under way; uploads received are the work queue's (stored even now).
    ~AudioTransfers() override;

    // Announces the one transfer the data port serves next, replacing the one before; false when the port
    // cannot listen. A transfer still under way then (of a client before, or a download) is abandoned. A
    // download sends the file given, opened already, whatever becomes of its name.
    bool announceDownload(const std::string& reference, FileHandle file);
    // An upload of the item whose audio file is audioFile, stamped with modified once stored.
    bool announceUpload(const std::string& reference, const std::string& audioFile, Date modified);
    // The client's session ended (a close, a drop) or it never heard of the announcement: the announcement is
    // withdrawn and the port takes no further connection. A connection that came before is the client's: it
    // is taken and read, and a transfer under way goes on to its end, so an upload the client has sent is
    // stored, however late its last bytes come.
    void withdraw();
    // Everything ends now (the program ends): what the transfer's connection holds is taken first, so an
    // upload the client sent whole and closed is stored; the rest is abandoned, a download reset.
    void abandon();
    // Takes what the data port holds before a line is handled, so that no line overtakes the bytes sent
    // before it: the connections waiting to be accepted, their headers and what they held when the line came
    // (a transfer of the line's client, or one a client before left). False while bytes of that are still to
    // be taken: the line waits for the next pass of the event loop, which the catch-up never holds for long.
    bool catchUp();

    // Whether a request of the client on that connection must follow uploads still under way: those of the
    // item ("" any item) past their receipt and not yet stored (with throughCaching, not yet ended), and
    // while it follows receipts the client's own still coming (with ownReceipt, of any item: a request that
    // announces would cut it).
    bool waitsFor(uint64_t connection, const WaitingRequest::Uploads& uploads) const;
    // The item's uploads make no cache (it is being deleted).
    void stopCaching(const std::string& audioFile);
    // The item was deleted: its uploads announced or under way store nothing.
    void itemDeleted(const std::string& audioFile);

    // When a byte of the transfers of the client on that connection last moved; nothing before the first.
    std::chrono::steady_clock::time_point lastMovedBy(uint64_t connection) const;
    // How long an announced transfer waits for its connection on the data port.
    static constexpr int kTransferWindowMs = 60000;
    void setTransferWindow(int ms) { m_windowMs = ms; }
    // How long a transfer on the data port may move no byte before it is abandoned.
    void setIdleLimit(int ms) { m_port.setIdleLimit(ms); }

private:
    struct Upload;
    // The announced transfer, then the one under way: a download's file, or the upload it is.
    struct Transfer {
        // The client's connection that announced it.
        uint64_t connection = 0;
        std::string reference;
        FileHandle file;
        std::shared_ptr<Upload> item;
    };

    bool announce(std::unique_ptr<Transfer> transfer);
    void windowEnded();
    // The transfer under way has ended; what its bytes last moved stays its client's.
    std::unique_ptr<Transfer> endRunning();
    // A connection ended: after its transfer the port takes nothing more, and a withdrawn announcement lapses
    // once no connection that came before can claim it.
    void connectionEnded();
    // An upload's end: its row, and whoever waits for it.
    void finish(const std::shared_ptr<Upload>& upload, bool ok, const std::string& row);
    void convert(const std::shared_ptr<Upload>& upload);
    void converted(const std::shared_ptr<Upload>& upload, int outcome, const std::string& failure,
                   const std::string& unaccepted, bool diskFull);
    void cache(const std::shared_ptr<Upload>& upload);
    bool holds(const Upload& upload, uint64_t connection, const std::string& audioFile, bool throughCaching,
               bool ownReceipt, bool receipts) const;

    // The data port's questions, answered from the transfer it was handed.
    bool AllowTransfer(const std::string& strRef, bool bSend) override;
    void GetRefType(const std::string& strRef, int32_t& eRefType) override;
    void GetRefData(const std::string& strRef, bool bIsUpload, std::string& strData) override;
    FileHandle OpenSendFile(const std::string& strRef) override;
    void DataReceived(const std::string& strRef, const std::string& strData, bool& bDeleteFile) override;
    void DataSent(const std::string& strRef) override;
    void ConnectionClose() override;
    void ConnectionFail(const std::string& strReason) override;

    RequestChannel& m_channel;
    Tools m_tools;
    cNetDataChannel m_port;
    std::unique_ptr<Transfer> m_announced;
    std::unique_ptr<Transfer> m_running;
    QTimer m_window;
    int m_windowMs = kTransferWindowMs;
    // The uploads taken (their header came) and not yet ended, in the order they came.
    std::deque<std::shared_ptr<Upload>> m_uploads;
    // The last transfer that ended: its client's connection and when its bytes last moved.
    uint64_t m_endedConnection = 0;
    std::chrono::steady_clock::time_point m_endedMoved{};
};
