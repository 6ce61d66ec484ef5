#pragma once

#include "server/general/FileHandle.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class frmSocket;
class SocketSendWorker;

// Reference types a data channel's owner gives.
constexpr int32_t drtRefused = 0;
constexpr int32_t drtFile = 1;
constexpr int32_t drtText = 2;

// What the data channel asks of and tells its owner, raised synchronously on the server's thread.
class cNetDataChannelEvents {
public:
    virtual ~cNetDataChannelEvents() = default;
    virtual void Connected() {}
    virtual void ConnectionFail(const std::string& /*strReason*/) {}
    virtual void ConnectionClose() {}
    virtual void DataSent(const std::string& /*strRef*/) {}
    virtual void DataReceived(const std::string& /*strRef*/, const std::string& /*strData*/, bool& /*bDeleteFile*/) {}
    virtual void GetRefData(const std::string& /*strRef*/, bool /*bIsUpload*/, std::string& /*strData*/) {}
    virtual void GetRefType(const std::string& /*strRef*/, int32_t& /*eRefType*/) {}
    virtual void ReceivedProgress(int32_t /*iBytesReceived*/, bool& /*bCancel*/) {}
    virtual void SendProgress(int32_t /*iBytesSent*/, int32_t /*iBytesTotal*/, bool& /*bCancel*/) {}
    virtual void ProcessSendData(char* /*pBuffer*/, int32_t /*iBufferLen*/) {}
    // Asked when a header has arrived, before anything else: bSend is True for a "GET" (the channel would
    // send), False for a "PUT". A transfer the owner does not allow is closed without a header.
    virtual bool AllowTransfer(const std::string& /*strRef*/, bool /*bSend*/) { return true; }
    // The file a download of the reference sends, already open (the one the owner announced, whatever has
    // become of its name since); none leaves it to the path GetRefData names.
    virtual FileHandle OpenSendFile(const std::string& /*strRef*/) { return FileHandle(); }
};

// One file (or short text) per TCP connection on the data port: a "GET" or "PUT" header, a reference and a
// zero byte, then the data until the sender closes.
class cNetDataChannel : public QObject {
    Q_OBJECT
public:
    cNetDataChannel();
    ~cNetDataChannel() override;

    bool GetData(const std::string& strRef);
    bool PutData(const std::string& strRef);
    bool Connect(const std::string& strIPAddress, int32_t iPort);
    std::string RemoteIP() const;
    int32_t RemotePort() const;
    std::string ConnectStatus() const;
    bool listen(int32_t iPort);
    int32_t LocalPort() const;

    void setEvents(cNetDataChannelEvents* events) { m_events = events; }
    // Only connections from this address are taken; "" takes any. Others are closed at once.
    void setAllowedPeer(const std::string& address) { m_allowedPeer = address; }
    // Stops listening and abandons any transfer; a download cut short is reset, so the peer can tell.
    void stop();
    // Stops taking connections; a transfer under way goes on.
    void stopListening();
    bool listening() const;
    // Accepts the connections that have come and wait for the event loop to see them: they are the owner's
    // from the moment they arrived.
    void takeArrivals();
    // A connection is accepted and its header has not come whole yet.
    bool awaitsHeader() const;
    // How far a catch-up reads the transfer's connection: what it held when the catch-up began, a slice per
    // call, or at once on while more comes (a sender that has moved on, whose system may still hold its last
    // bytes), up to kMaxCatchUp.
    enum class Reach { HeldNow, ToItsEnd };
    // Takes the connections that have come, then what the transfer's connection holds (its header, its data,
    // its end), as if it had arrived: so what was sent before something else the client did is seen first. A
    // download whose every byte the reader has taken ends now. False while a catch-up of what was held still
    // has bytes to take: it goes on at the next call, so one stream never holds the event loop for long.
    bool catchUp(Reach reach);
    // When a byte of a transfer last moved either way (the network took it, or it arrived).
    std::chrono::steady_clock::time_point lastMoved() const;
    // A receipt that grows past this many bytes is abandoned like a cancelled one.
    void setReceiveLimit(int64_t bytes) { m_receiveLimit = bytes; }

    // A transfer that moves no byte for this long is abandoned as failed.
    void setIdleLimit(int32_t milliseconds) { m_idleLimitMs = milliseconds; }
    static constexpr int32_t kDefaultIdleLimitMs = 60000;

    static constexpr int32_t kSendBlock = 8000;
    // Blocks read from the file in one go: the block stays the unit of the events and of the cancel check,
    // but a read per block costs more than the copy it makes.
    static constexpr int32_t kBlocksPerRead = 8;
    // Blocks read ahead of the network at most: the ring the sending thread takes them from. 2 MB, so that the
    // network goes on for a while when the event loop's thread waits for a processor on a busy machine.
    static constexpr int32_t kSendRingBlocks = 256;
    // The stdio buffer of a received file (the default splits many writes in two).
    static constexpr size_t kFileBuffer = 64 * 1024;
    // Longest header taken before the zero byte.
    static constexpr size_t kMaxHeader = 4096;
    // Most bytes one catch-up to the end takes: more than the system's buffers of a connection hold, so
    // everything a client has handed to the network before it moved on, and a bound on the event loop's time.
    static constexpr size_t kMaxCatchUp = 64 << 20;
    // Most bytes a pass of the event loop takes of a connection, by the socket's notice or a slice of a
    // catch-up: a fast sender never holds the loop for long.
    static constexpr size_t kReadSlice = 1 << 20;

private:
    void onConnectionRequest();
    void onDataArrival();
    // Bytes of the transfer's connection: its header, then the data received.
    void takeBytes(std::string data);
    // Takes what the connection holds now, up to `most` bytes beyond what the socket has read (`taken` of
    // them in all); false when its end came with them (the transfer is closed then).
    bool takeWaiting(size_t most, size_t& taken);
    // A download's file goes out from its sending thread: the ring is filled here whenever there is room.
    void startSend(const std::string& strRef, FileHandle file, int64_t length);
    void continueSend();
    void endSend();
    // Drops the download under way, resetting its connection.
    void cutSend();
    void onClose();
    void onError(const QString& description);
    // Ends the download under way as whole when the reader has taken its every byte; false when it has not.
    bool downloadDelivered();
    void onIdle();
    void CloseTransfer(bool bError);
    void ResetTransfer();
    void abandonTransfer();
    void closeReceiveFile();
    cNetDataChannelEvents& events();
    // Runs a handler of an event of the loop; an error in it ends the transfer as failed.
    void guarded(const char* where, const std::function<void()>& handle);

    std::unique_ptr<frmSocket> m_listen;
    std::unique_ptr<frmSocket> m_socket;
    cNetDataChannelEvents* m_events = nullptr;
    std::string m_allowedPeer;
    int64_t m_receiveLimit = 0;
    int32_t m_idleLimitMs = kDefaultIdleLimitMs;

    bool m_receiving = false;
    int32_t m_currentRefType = drtRefused;
    std::string m_currentRef;
    std::string m_receivePath;
    std::FILE* m_receiveFile = nullptr;
    // Given to m_receiveFile with setvbuf; lives as long as the channel, so it outlives every receive file.
    std::vector<char> m_receiveFileBuffer;
    std::string m_receivedText;
    std::string m_header;
    int64_t m_receivedTotal = 0;
    // Bytes a catch-up of what was held still has to take; -1 when none is under way.
    int64_t m_catchUpLeft = -1;
    bool m_receiveCancelled = false;
    bool m_connected = false;
    std::chrono::steady_clock::time_point m_lastMoved{};

    // The download under way: its file, its sending thread and how far the file was handed to it.
    struct Send {
        std::string ref;
        FileHandle file;
        int64_t length = 0;
        int64_t taken = 0;
        bool cancelled = false;
        bool shortRead = false;
        std::unique_ptr<SocketSendWorker> worker;
    };
    std::unique_ptr<Send> m_send;
    // Counts downloads, so that a notice of an ended one's sending thread is known as such.
    uint64_t m_sendCount = 0;
};
