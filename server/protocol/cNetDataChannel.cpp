#include "server/protocol/cNetDataChannel.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/FileHandle.h"
#include "server/general/krGeneral.h"
#include "server/protocol/EventPump.h"
#include "server/protocol/SocketSendWorker.h"
#include "server/protocol/frmSocket.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

cNetDataChannel::cNetDataChannel() {
    m_listen = std::make_unique<frmSocket>();
    m_socket = std::make_unique<frmSocket>();
    connect(m_listen.get(), &frmSocket::ConnectionRequest, this,
            [this] { guarded("ConnectionRequest", [this] { onConnectionRequest(); }); });
    connect(m_socket.get(), &frmSocket::DataArrival, this,
            [this] { guarded("DataArrival", [this] { onDataArrival(); }); });
    connect(m_socket.get(), &frmSocket::Close, this, [this] { guarded("Close", [this] { onClose(); }); });
    connect(m_socket.get(), &frmSocket::Error, this,
            [this](const QString& description) { guarded("Error", [&] { onError(description); }); });
    connect(m_socket.get(), &frmSocket::ConnectDone, this, [this] { m_connected = true; });
    m_socket->setReadBufferLimit(static_cast<int64_t>(kReadSlice));
    m_socket->tmr.setSingleShot(true);
    connect(&m_socket->tmr, &QTimer::timeout, this, [this] { guarded("Idle", [this] { onIdle(); }); });
}

void cNetDataChannel::guarded(const char* where, const std::function<void()>& handle) {
    // Socket events come from the event loop, which no error may reach: an error ends the transfer as failed.
    if (!guardedCall(std::string("cNetDataChannel::") + where, handle)) {
        guardedCall("cNetDataChannel::CloseTransfer", [this] { CloseTransfer(true); });
    }
}

cNetDataChannel::~cNetDataChannel() {
    m_events = nullptr;
    stop();
}

cNetDataChannelEvents& cNetDataChannel::events() {
    static cNetDataChannelEvents none;
    return m_events ? *m_events : none;
}

void cNetDataChannel::stop() {
    abandonTransfer();
    m_listen->close();
}

std::chrono::steady_clock::time_point cNetDataChannel::lastMoved() const {
    if (m_send && m_send->worker) {
        return std::max(m_lastMoved, m_send->worker->LastProgress());
    }
    return m_lastMoved;
}

void cNetDataChannel::stopListening() {
    m_listen->close();
}

bool cNetDataChannel::listening() const {
    return m_listen->State() == frmSocket::sckListening;
}

void cNetDataChannel::takeArrivals() {
    onConnectionRequest();
}

bool cNetDataChannel::awaitsHeader() const {
    return m_socket->State() == frmSocket::sckConnected && !m_receiving && !m_send;
}

void cNetDataChannel::cutSend() {
    if (!m_send) {
        return;
    }
    // The sending thread lets go of the connection first; then the peer is told the download was cut, so it
    // cannot take what it got for the whole file.
    m_lastMoved = lastMoved();
    m_send.reset();
    m_socket->reset();
}

void cNetDataChannel::abandonTransfer() {
    cutSend();
    m_socket->tmr.stop();
    m_socket->close();
    closeReceiveFile();
    if (m_currentRefType == drtFile && !m_receivePath.empty()) {
        std::remove(m_receivePath.c_str());
    }
    m_connected = false;
    m_receiveCancelled = false;
    ResetTransfer();
}

void cNetDataChannel::closeReceiveFile() {
    if (m_receiveFile) {
        std::fclose(m_receiveFile);
        m_receiveFile = nullptr;
    }
}

bool cNetDataChannel::listen(int32_t iPort) {
    if (iPort <= 0) {
        return false;
    }
    abandonTransfer();
    m_listen->close();
    return m_listen->listen(iPort);
}

int32_t cNetDataChannel::LocalPort() const {
    if (m_listen->State() == frmSocket::sckListening && m_socket->State() == frmSocket::sckClosed) {
        return m_listen->LocalPort();
    }
    return m_socket->LocalPort();
}

std::string cNetDataChannel::RemoteIP() const {
    return m_socket->RemoteHostIP();
}

int32_t cNetDataChannel::RemotePort() const {
    return m_socket->RemotePort();
}

std::string cNetDataChannel::ConnectStatus() const {
    return frmSocket::statusText(*m_listen, *m_socket);
}

void cNetDataChannel::onConnectionRequest() {
    while (QTcpSocket* request = m_listen->nextPending()) {
        const bool busy = m_socket->State() != frmSocket::sckClosed || m_send;
        bool allowed = true;
        if (!m_allowedPeer.empty()) {
            bool isV4 = false;
            const quint32 v4 = request->peerAddress().toIPv4Address(&isV4);
            const QString peer = isV4 ? QHostAddress(v4).toString() : request->peerAddress().toString();
            allowed = peer.toStdString() == m_allowedPeer;
        }
        // Transfers never overlap, and only the connected client's address is served.
        if (busy || !allowed) {
            request->abort();
            request->deleteLater();
            continue;
        }
        if (m_socket->accept(request)) {
            m_lastMoved = std::chrono::steady_clock::now();
            m_socket->tmr.start(m_idleLimitMs);
            ResetTransfer();
            events().Connected();
        }
    }
}

void cNetDataChannel::onDataArrival() {
    takeBytes(m_socket->readAll());
}

bool cNetDataChannel::catchUp(Reach reach) {
    takeArrivals();
    if (m_send) {
        // A download's connection carries nothing more after its header; its end may have come.
        downloadDelivered();
        return true;
    }
    if (m_socket->State() != frmSocket::sckConnected) {
        m_catchUpLeft = -1;
        return true;
    }
    if (reach == Reach::HeldNow) {
        // What the connection held when the catch-up began was sent before; what keeps coming is read as it
        // comes.
        if (m_catchUpLeft < 0) {
            m_catchUpLeft = m_socket->bytesHeld();
        }
        size_t taken = 0;
        if (m_catchUpLeft > 0 &&
            !takeWaiting(static_cast<size_t>(std::min<int64_t>(m_catchUpLeft, kReadSlice)), taken)) {
            m_catchUpLeft = -1;
            return true;
        }
        if (m_catchUpLeft > 0 && m_socket->State() == frmSocket::sckConnected && !m_send) {
            return false;
        }
        m_catchUpLeft = -1;
        return true;
    }
    // To its end: taking bytes makes room for those the client's system still holds, which come at once.
    size_t taken = 0;
    while (m_socket->State() == frmSocket::sckConnected && !m_send && taken < kMaxCatchUp) {
        size_t now = 0;
        if (!takeWaiting(kMaxCatchUp - taken, now) || now == 0) {
            break;
        }
        taken += now;
    }
    return true;
}

bool cNetDataChannel::takeWaiting(size_t most, size_t& taken) {
    std::string data;
    const int end = m_socket->readWaiting(data, most);
    taken = data.size();
    takeBytes(std::move(data));
    if (end == 0 || m_send || m_socket->State() != frmSocket::sckConnected) {
        return end == 0;
    }
    if (end < 0) {
        CloseTransfer(false);
    } else {
        CloseTransfer(true);
        events().ConnectionFail(std::strerror(end));
    }
    return false;
}

void cNetDataChannel::takeBytes(std::string data) {
    if (data.empty()) {
        return;
    }
    if (m_catchUpLeft > 0) {
        m_catchUpLeft = std::max<int64_t>(0, m_catchUpLeft - static_cast<int64_t>(data.size()));
    }
    m_socket->tmr.start(m_idleLimitMs);
    m_lastMoved = std::chrono::steady_clock::now();
    if (!m_receiving) {
        const auto zero = data.find('\0');
        if (zero == std::string::npos) {
            m_header += data;
            if (m_header.size() > kMaxHeader) {
                CloseTransfer(false);
            }
            return;
        }
        if (m_header.size() + zero > kMaxHeader) {
            CloseTransfer(false);
            return;
        }
        const std::string header = AnsiText::toUtf8(m_header + data.substr(0, zero));
        m_header.clear();
        data.erase(0, zero + 1);
        const std::string verb = AnsiText::upper(header.substr(0, 3));
        const std::string ref = header.size() > 3 ? header.substr(3) : std::string();
        if ((verb != "GET" && verb != "PUT") || !events().AllowTransfer(ref, verb == "GET")) {
            CloseTransfer(false);
            return;
        }
        if (verb == "GET") {
            PutData(ref);
            return;
        }
        if (verb != "PUT") {
            CloseTransfer(false);
            return;
        }
        m_currentRef = ref;
        m_currentRefType = drtRefused;
        events().GetRefType(ref, m_currentRefType);
        if (m_currentRefType == drtFile) {
            events().GetRefData(ref, false, m_receivePath);
            if (m_receivePath.empty()) {
                m_receivePath = GetTempFile("", "TMP");
            }
            // The temporary file is made empty with its name: opened without truncating it, as a file that a
            // truncation emptied is written out whole at its close (ext4 allocates it then), which would hold
            // the event loop for as long as a large upload takes to reach the disk.
            m_receiveFile = m_receivePath.empty() ? nullptr : std::fopen(m_receivePath.c_str(), "r+b");
            if (!m_receiveFile && !m_receivePath.empty() && errno == ENOENT) {
                m_receiveFile = std::fopen(m_receivePath.c_str(), "wb");
            }
            if (!m_receiveFile) {
                CloseTransfer(false);
                return;
            }
            m_receiveFileBuffer.resize(kFileBuffer);
            std::setvbuf(m_receiveFile, m_receiveFileBuffer.data(), _IOFBF, m_receiveFileBuffer.size());
            m_receiving = true;
            m_receivedTotal = 0;
        } else if (m_currentRefType == drtText) {
            m_receivedText.clear();
            m_receiving = true;
        } else {
            CloseTransfer(false);
            return;
        }
    }
    if (data.empty()) {
        return;
    }
    if (m_currentRefType == drtFile) {
        m_receivedTotal += static_cast<int64_t>(data.size());
        if (!m_receiveFile || std::fwrite(data.data(), 1, data.size(), m_receiveFile) != data.size()) {
            CloseTransfer(true);
            events().ConnectionFail("Unable to write the received data");
            return;
        }
        bool cancel = (m_receiveLimit > 0 && m_receivedTotal > m_receiveLimit);
        if (!cancel) {
            events().ReceivedProgress(static_cast<int32_t>(std::min<int64_t>(m_receivedTotal, INT32_MAX)), cancel);
        }
        m_receiveCancelled = cancel;
        if (cancel) {
            CloseTransfer(false);
        }
    } else {
        m_receivedText += AnsiText::toUtf8(data);
    }
}

bool cNetDataChannel::PutData(const std::string& strRef) {
    if (m_socket->State() != frmSocket::sckConnected) {
        CloseTransfer(false);
        return false;
    }
    int32_t type = drtRefused;
    events().GetRefType(strRef, type);
    if (type == drtFile) {
        FileHandle file = events().OpenSendFile(strRef);
        if (file.get() < 0) {
            std::string data;
            events().GetRefData(strRef, true, data);
            if (FileUtility.FileExists(data)) {
                file = FileHandle(::open(data.c_str(), O_RDONLY | O_CLOEXEC));
            }
        }
        struct stat status {};
        if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
            CloseTransfer(false);
            return false;
        }
        startSend(strRef, std::move(file), status.st_size);
        return true;
    }
    const std::string header = "PUT" + AnsiText::fromUtf8(strRef) + std::string(1, '\0');
    if (type == drtText) {
        std::string data;
        events().GetRefData(strRef, true, data);
        if (!m_socket->send(header + AnsiText::fromUtf8(data))) {
            CloseTransfer(false);
            return false;
        }
        pumpFor(10);
        events().DataSent(strRef);
        CloseTransfer(false);
        return true;
    }
    CloseTransfer(false);
    return true;
}

void cNetDataChannel::startSend(const std::string& strRef, FileHandle file, int64_t length) {
    m_send = std::make_unique<Send>();
    m_send->ref = strRef;
    m_send->file = std::move(file);
    m_send->length = length;
    const uint64_t count = ++m_sendCount;
    // The sending thread feeds the network; it tells this thread when there is room again (or the end), and
    // the ring is filled then: the event loop never waits for the network, and nothing runs inside a send.
    m_send->worker = std::make_unique<SocketSendWorker>(
        m_socket->Descriptor(), "PUT" + AnsiText::fromUtf8(strRef) + std::string(1, '\0'),
        static_cast<size_t>(kSendBlock) * kSendRingBlocks, [this, count] {
            QMetaObject::invokeMethod(
                this,
                [this, count] {
                    if (m_send && count == m_sendCount) {
                        guarded("SendRoom", [this] { continueSend(); });
                    }
                },
                Qt::QueuedConnection);
        });
    continueSend();
}

void cNetDataChannel::continueSend() {
    // The file is read a group of blocks at a time; each block is handed to the owner and reported, with its
    // cancel check, before it is published.
    const auto group = static_cast<size_t>(kSendBlock) * kBlocksPerRead;
    const uint64_t count = m_sendCount;
    while (m_send && count == m_sendCount) {
        Send& send = *m_send;
        SocketSendWorker& worker = *send.worker;
        if (worker.Error() != 0 || m_socket->State() != frmSocket::sckConnected) {
            endSend();
            return;
        }
        if (send.shortRead) {
            endSend();
            return;
        }
        if (send.cancelled || send.taken >= send.length) {
            // Everything handed over: the end comes once the network has taken it.
            if (!worker.NotifyWhenAllSent()) {
                endSend();
            }
            return;
        }
        const size_t wanted =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(group), send.length - send.taken));
        size_t room = 0;
        char* at = worker.Room(room);
        if (room < wanted) {
            if (worker.NotifyWhenRoom(wanted)) {
                return;
            }
            continue;
        }
        const size_t filled = readUpTo(send.file.get(), at, wanted);
        send.shortRead = filled < wanted;
        size_t handed = 0;
        bool cancel = false;
        while (handed < filled && !cancel) {
            char* block = at + handed;
            const size_t n = std::min(filled - handed, static_cast<size_t>(kSendBlock));
            events().ProcessSendData(block, static_cast<int32_t>(n));
            handed += n;
            send.taken += static_cast<int64_t>(n);
            const auto position = static_cast<int32_t>(std::min<int64_t>(send.taken + 1, INT32_MAX));
            events().SendProgress(GeneralUtility.Limit(position, 0, static_cast<int32_t>(send.length)),
                                  static_cast<int32_t>(send.length), cancel);
            // The owner may have ended the transfer from its handler.
            if (!m_send || count != m_sendCount) {
                return;
            }
        }
        send.cancelled = cancel;
        // A cancel stops at its block: no byte after it goes out.
        worker.Publish(handed);
    }
}

void cNetDataChannel::endSend() {
    m_lastMoved = lastMoved();
    const std::unique_ptr<Send> send = std::move(m_send);
    const int error = send->worker->Error();
    // Whole only once the reader's system has taken every byte: what the network took may still be lost.
    const bool whole =
        !send->cancelled && !send->shortRead && send->taken == send->length && send->worker->Delivered();
    // The worker's hold on the connection ends before the transfer is closed.
    send->worker.reset();
    if (whole) {
        events().DataSent(send->ref);
    }
    // A peer that went away before taking every byte closed the transfer, as a close the event loop saw first
    // does: the sending thread may meet it first, as a broken pipe or a reset.
    const bool peerGone =
        error == EPIPE || error == ECONNRESET || m_socket->State() != frmSocket::sckConnected;
    if (whole || send->cancelled || peerGone) {
        CloseTransfer(false);
        return;
    }
    // A download that cannot send what it announced is cut, so the client cannot take it for whole.
    m_socket->reset();
    CloseTransfer(true);
    events().ConnectionFail(error != 0 ? std::strerror(error) : "The file ended before its announced length");
}

bool cNetDataChannel::GetData(const std::string& strRef) {
    if (m_socket->State() != frmSocket::sckConnected) {
        return false;
    }
    return m_socket->send("GET" + AnsiText::fromUtf8(strRef) + std::string(1, '\0'));
}

bool cNetDataChannel::Connect(const std::string& strIPAddress, int32_t iPort) {
    if (iPort <= 0) {
        return false;
    }
    if (m_socket->State() != frmSocket::sckClosed) {
        m_socket->close();
        m_connected = false;
    }
    m_connected = false;
    if (!m_socket->connectTo(strIPAddress, iPort)) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!m_connected && std::chrono::steady_clock::now() - start <= std::chrono::seconds(10)) {
        pumpFor(10);
    }
    return m_connected;
}

void cNetDataChannel::onIdle() {
    if (m_socket->State() == frmSocket::sckClosed) {
        return;
    }
    // A download's bytes go out from its sending thread, which the event loop does not see: the transfer is
    // idle only once that thread has moved no byte for the whole limit.
    if (m_send && m_send->worker) {
        const auto quiet = std::chrono::steady_clock::now() - m_send->worker->LastProgress();
        const auto limit = std::chrono::milliseconds(m_idleLimitMs);
        if (quiet < limit) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(limit - quiet);
            m_socket->tmr.start(static_cast<int>(rest.count()));
            return;
        }
    }
    CloseTransfer(true);
    events().ConnectionFail("The transfer stalled");
}

void cNetDataChannel::onClose() {
    if (downloadDelivered()) {
        return;
    }
    // A reset is no sender's close: what came before it is not the whole.
    if (m_socket->PeerReset() && !m_send) {
        onError(QString::fromLocal8Bit(std::strerror(ECONNRESET)));
        return;
    }
    CloseTransfer(false);
}

void cNetDataChannel::onError(const QString& description) {
    if (downloadDelivered()) {
        return;
    }
    CloseTransfer(true);
    events().ConnectionFail(description.toStdString());
}

bool cNetDataChannel::downloadDelivered() {
    // The reader may end its side once it has every byte, before the sending thread has seen it taken.
    if (!m_send || !m_send->worker || !m_send->worker->Delivered()) {
        return false;
    }
    endSend();
    return true;
}

void cNetDataChannel::CloseTransfer(bool bError) {
    m_socket->tmr.stop();
    // A download that ends before its last byte (a stall, an error) is cut.
    cutSend();
    m_socket->close();
    closeReceiveFile();
    // The transfer's state is cleared before the owner hears of its end, and the owner is handed copies: a
    // next transfer may be taken on this channel while the owner handles this one's.
    const bool receiving = m_receiving;
    const bool cancelled = m_receiveCancelled;
    const int32_t currentType = m_currentRefType;
    const std::string ref = m_currentRef;
    const std::string path = m_receivePath;
    const std::string text = m_receivedText;
    m_connected = false;
    m_receiveCancelled = false;
    ResetTransfer();
    if (bError) {
        if (!path.empty() && FileUtility.FileExists(path)) {
            std::remove(path.c_str());
        }
        return;
    }
    if (receiving) {
        int32_t type = drtRefused;
        events().GetRefType(ref, type);
        bool deleteFile = true;
        if (type == drtFile || currentType == drtFile) {
            if (!cancelled) {
                events().DataReceived(ref, path, deleteFile);
            }
            if (deleteFile) {
                std::remove(path.c_str());
            }
        } else if (type == drtText) {
            events().DataReceived(ref, text, deleteFile);
        }
    }
    events().ConnectionClose();
}

void cNetDataChannel::ResetTransfer() {
    m_catchUpLeft = -1;
    m_receiving = false;
    m_receivedText.clear();
    m_receivePath.clear();
    m_currentRef.clear();
    m_header.clear();
    m_currentRefType = drtRefused;
}
