#pragma once

#include <QObject>

#include <cstdint>
#include <cstdio>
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
    // Stops listening and abandons any transfer.
    void stop();
    // Stops taking connections; a transfer under way goes on.
    void stopListening();
    // A download is being sent: its sending routine lets the event loop run until the last block is out.
    bool sending() const { return m_sending; }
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

private:
    void onConnectionRequest();
    void onDataArrival();
    void onClose();
    void onError(const QString& description);
    void onIdle();
    void CloseTransfer(bool bError);
    void ResetTransfer();
    void abandonTransfer();
    void closeReceiveFile();
    cNetDataChannelEvents& events();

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
    bool m_receiveCancelled = false;
    bool m_connected = false;
    bool m_sending = false;
    // The sending thread of the download under way; nullptr between downloads.
    const SocketSendWorker* m_sender = nullptr;
};
