#pragma once

#include "server/general/FileHandle.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;
class QTcpSocket;

// A hidden holder of one TCP socket and one timer. The socket either listens (and reports connection
// requests) or carries one connection (and reports data, close and errors). Bytes go in and out as they are.
class frmSocket : public QObject {
    Q_OBJECT
public:
    enum : int32_t {
        sckClosed = 0,
        sckOpen = 1,
        sckListening = 2,
        sckConnectionPending = 3,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };

    frmSocket();
    ~frmSocket() override;

    QTimer tmr;

    // Connection requests the kernel holds for a listening socket until they are taken (capped by the
    // system's somaxconn).
    static constexpr int kListenBacklog = 1024;

    int32_t State() const;
    bool listen(int32_t port);
    // Why the last listen failed, in the system's words ("Address already in use"); "" after one that worked.
    const std::string& ListenError() const { return m_listenError; }
    // Takes the oldest connection the system holds for a listening socket, whether or not the event loop has
    // seen it yet; nullptr when none waits. Its peer's address is the one it came from, also when it was
    // reset before it was taken.
    QTcpSocket* nextPending();
    // Carries the given connection from now on.
    bool accept(QTcpSocket* connection);
    // Opens a connection to a peer; ConnectDone is raised when it stands.
    bool connectTo(const std::string& host, int32_t port);
    // Bytes the socket takes from the network and holds until they are read; 0 is no limit. Beyond it the
    // network holds them back. Applies to this connection and the following ones.
    void setReadBufferLimit(int64_t bytes);
    // The connected socket's descriptor, -1 without one; for a writer that goes around the event loop.
    intptr_t Descriptor() const;
    // True when the peer of a connected socket has closed its end (or the connection failed), whether or not
    // the event loop has seen it yet.
    bool PeerClosed() const;
    // The peer's end of a connection that is over came as a reset (an abort), not as its close; asked when
    // Close is raised.
    bool PeerReset() const { return m_peerReset; }
    bool send(const std::string& bytes);
    bool send(const char* data, size_t size);
    std::string readAll();
    // Bytes received and not read yet: those the socket holds and those the system holds for it.
    int64_t bytesHeld() const;
    // What the connection holds now, up to `most` bytes, read without waiting for the event loop to see it:
    // `data` gets it, and the result tells whether the peer's end came with it (0 still open, -1 closed, else
    // the errno of a failure or reset). The socket is closed by its owner afterwards when it ended.
    int readWaiting(std::string& data, size_t most);
    void close();
    // Closes with a reset, so the peer cannot take a connection cut short for one that ended.
    void reset();

    int32_t LocalPort() const;
    std::string RemoteHostIP() const;
    int32_t RemotePort() const;

    // The status text of a channel made of a listening socket and the socket of its connection.
    static std::string statusText(const frmSocket& listener, const frmSocket& connection);

signals:
    void ConnectionRequest();
    void ConnectDone();
    void DataArrival();
    void Close();
    void Error(const QString& description);

private:
    void wire();

    // The listening socket is ours, not Qt's: the system gives the peer's address only as it hands a
    // connection over, and a connection reset before that has none to ask for later.
    FileHandle m_listener;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    QTcpSocket* m_socket = nullptr; // owned through Qt parentage
    bool m_errored = false;
    bool m_peerReset = false;
    // A second hold of an accepted connection, so that how it ended can still be read once Qt has let it go.
    FileHandle m_watch;
    int64_t m_readLimit = 0;
    std::string m_listenError;
};
