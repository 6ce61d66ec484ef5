// URL reads of the animated GIF display, an operation only the library itself reaches: the control is made
// here from the library's classes, against an HTTP server on 127.0.0.1.
#include "platform/controlhost/cHeadlessSite.h"
#include "tests/support/FreePort.h"
#include "tests/support/GifBytes.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "widgets/animatedgif/uAnimatedGif.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace krWidgets3;

namespace {

std::vector<uint8_t> twoFrames() {
    return GifBytes::FourColours(3, 2).Control(1, 10).Pixels(0, 0, 3, 2, {1, 1, 1, 1, 1, 1}).Control(1, 10)
        .Pixels(0, 0, 3, 2, {2, 2, 2, 2, 2, 2}).Trailer().Data();
}

// Answers each path with canned bytes (a whole response, or its start for a stalled one).
class TinyHttpServer {
public:
    TinyHttpServer() {
        m_port = listenOnFreePort([this](int32_t port) {
            return m_server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
        });
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++Connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    const auto found = Responses.find(path.toStdString());
                    socket->write(found == Responses.end() ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                                                           : QByteArray::fromStdString(found->second));
                });
            }
        });
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    uint16_t Port() const { return m_port; }

    static std::string Ok(const std::vector<uint8_t>& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               std::string(body.begin(), body.end());
    }

    std::map<std::string, std::string> Responses;
    int Connections = 0;

private:
    QTcpServer m_server;
    uint16_t m_port = 0;
};

// A server that answers every request with a body that never ends well, on a thread of its own so that it
// sends as fast as the network takes the bytes: an endless chunked body, a declared length of 1 GiB, or a
// drip of one byte at a time. It counts what it could hand to the network.
class HostileHttpServer {
public:
    enum Kind { Endless, HugeLength, Drip };

    explicit HostileHttpServer(Kind kind) : m_kind(kind) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listen, 4) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~HostileHttpServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/a.gif"; }
    // Bytes of the bodies handed to the network so far, and whether the client has gone.
    int64_t Sent() const { return m_sent; }
    bool ClientGone() const { return m_gone; }

private:
    bool sendAll(int fd, const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            pollfd p{fd, POLLOUT, 0};
            if (m_stop || ::poll(&p, 1, 50) < 0) {
                return false;
            }
            if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) {
                continue;
            }
            const ssize_t n =
                ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN) {
                return false;
            }
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        return true;
    }
    void answer(int fd) {
        char request[4096];
        if (::recv(fd, request, sizeof request, 0) <= 0) {
            return;
        }
        // The head, then one chunk of the body after another.
        struct Body {
            std::string head;
            std::string chunk;
            int pauseMs;
        };
        const std::string block(64 * 1024, 'x');
        const Body body = m_kind == Endless
                              ? Body{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nGIF89a\r\n",
                                     "10000\r\n" + block + "\r\n", 0}
                          : m_kind == HugeLength
                              ? Body{"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\nGIF89a", block, 0}
                              : Body{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nGIF89a", "x", 50};
        if (!sendAll(fd, body.head)) {
            return;
        }
        while (sendAll(fd, body.chunk)) {
            m_sent += static_cast<int64_t>(body.chunk.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(body.pauseMs));
        }
    }
    void serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            answer(fd);
            m_gone = !m_stop;
            ::close(fd);
        }
    }

    Kind m_kind;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_sent{0};
    std::atomic<bool> m_gone{false};
    std::thread m_thread;
};

// The application comes before the server that the fixture holds.
struct WithQtApp {
    WithQtApp() { ensureQtApp(false); }
};

class AnimatedGifRemoteTest : public ::testing::Test, private WithQtApp {
public:
    AnimatedGifRemoteTest() {
        m_gif = MakeObject<uAnimatedGif>();
        m_gif->SetSite(&m_site);
        m_gif->InitProperties();
        m_gif->SetSize(30, 30);
        m_gif->SetRemoteLimits(1000, 300);
        m_connections.push_back(m_gif->Events().RemoteLoadFailure.Connect([this] { m_log += "Failure "; }));
        m_connections.push_back(m_gif->Events().RemoteLoadComplete.Connect([this](float w, float h, bool& cancel) {
            m_log += "Complete " + std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)) + " ";
            cancel = m_cancel;
        }));
    }
    ~AnimatedGifRemoteTest() override {
        m_connections.clear();
        m_gif->SetSite(nullptr);
    }

    // The log once an event came, or after the time.
    // An empty url waits for the read under way.
    std::string load(const std::string& url, int waitMs = kPatienceMs) {
        if (!url.empty()) {
            m_log.clear();
            m_gif->LoadRemoteGIF(url);
        }
        QElapsedTimer clock;
        clock.start();
        while (m_log.empty() && clock.elapsed() < waitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return m_log;
    }

protected:
    cHeadlessSite m_site;
    ComPtr<uAnimatedGif> m_gif;
    std::vector<EventConnection> m_connections;
    std::string m_log;
    bool m_cancel = false;
    TinyHttpServer m_server;
};

TEST_F(AnimatedGifRemoteTest, LoadsAGifAndTheHostMayCancel) {
    ASSERT_NE(m_server.Port(), 0);
    m_server.Responses["/a.gif"] = TinyHttpServer::Ok(twoFrames());
    m_server.Responses["/moved"] = "HTTP/1.1 302 Found\r\nLocation: /a.gif\r\nContent-Length: 0\r\n\r\n";
    m_server.Responses["/b.gif"] = TinyHttpServer::Ok(GifBytes::Header("GIF87a", 5, 5).Tiny().Trailer().Data());
    EXPECT_EQ(load(m_server.Url("/moved")), "Complete 45x30 ");
    EXPECT_EQ(m_gif->FrameCount(), 2);
    m_cancel = true;
    EXPECT_EQ(load(m_server.Url("/b.gif")), "Complete 75x75 ");
    EXPECT_EQ(m_gif->FrameCount(), 2);
    TempFolder folder;
    const auto bytes = twoFrames();
    std::ofstream(folder.file("c.gif"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    m_cancel = false;
    EXPECT_EQ(load("file://" + folder.file("c.gif")), "Complete 45x30 ");
}

TEST_F(AnimatedGifRemoteTest, FailuresLeaveTheControlAsItWas) {
    m_server.Responses["/a.gif"] = TinyHttpServer::Ok(twoFrames());
    ASSERT_EQ(load(m_server.Url("/a.gif")), "Complete 45x30 ");
    std::vector<uint8_t> big(2000, 0);
    std::copy_n("GIF89a", 6, big.begin());
    m_server.Responses["/short"] = TinyHttpServer::Ok({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0});
    m_server.Responses["/png"] = TinyHttpServer::Ok({0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    m_server.Responses["/big"] = TinyHttpServer::Ok(big);
    m_server.Responses["/stall"] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nGIF89a";
    m_server.Responses["/to-file"] = "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n";
    for (const char* path : {"/short", "/png", "/big", "/stall", "/to-file", "/missing"}) {
        EXPECT_EQ(load(m_server.Url(path)), "Failure ") << path;
        EXPECT_EQ(m_gif->FrameCount(), 2) << path;
    }
    // Other schemes are refused at once, without a connection.
    const int connections = m_server.Connections;
    for (const std::string& url : {"ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/a.gif",
                                  std::string("gopher://127.0.0.1/"), std::string("not a url")}) {
        m_log.clear();
        m_gif->LoadRemoteGIF(url);
        EXPECT_EQ(m_log, "Failure ") << url;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(m_server.Connections, connections);
    m_log.clear();
    m_gif->LoadRemoteGIF("");
    EXPECT_EQ(m_log, "");
}

// Bodies that never end well end the read with a failure: the bytes are counted as they arrive (so the
// network layer holds only a bounded read-ahead), a declared length beyond the limit is refused at once,
// and a drip that never stalls long enough for the time-out meets the overall deadline.
TEST_F(AnimatedGifRemoteTest, HostileBodiesEndInTimeWithBoundedMemory) {
    const int64_t limit = 1 << 20;
    // The control's limits leave a busy machine room: no stall ends these reads while the test waits, the
    // endless and the huge body end by their bytes alone, and the drip's deadline leaves time to connect.
    const int32_t noStallMs = kPatienceMs * 4;
    const int32_t dripDeadlineMs = kPatienceMs / 6;
    const struct {
        HostileHttpServer::Kind kind;
        int32_t deadlineMs;
        // How long the failure may take to come.
        int32_t endsWithinMs;
    } cases[] = {
        {HostileHttpServer::Endless, noStallMs, kPatienceMs},
        {HostileHttpServer::HugeLength, noStallMs, kPatienceMs},
        {HostileHttpServer::Drip, dripDeadlineMs, dripDeadlineMs + kPatienceMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        m_gif->SetRemoteLimits(limit, noStallMs, c.deadlineMs);
        HostileHttpServer server(c.kind);
        m_log.clear();
        m_gif->LoadRemoteGIF(server.Url());
        // A host that is busy for a while: the network layer must not read on meanwhile.
        QElapsedTimer started;
        started.start();
        while (started.elapsed() < 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        EXPECT_EQ(load("", c.endsWithinMs), "Failure ");
        EXPECT_EQ(m_gif->FrameCount(), 0);
        // What the server could hand over: the limit, the read-ahead and what the sockets buffer on the way.
        QElapsedTimer clock;
        clock.start();
        while (!server.ClientGone() && clock.elapsed() < kPatienceMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(server.ClientGone());
        EXPECT_LT(server.Sent(), limit + cRemoteGifRead::kReadAhead + (int64_t{12} << 20));
    }
}

TEST_F(AnimatedGifRemoteTest, PalettesShowInTheDrawingAndThePicture) {
    ASSERT_EQ(m_gif->LoadGIFFromArray(twoFrames()), 2);
    std::vector<int32_t> table;
    ASSERT_TRUE(m_gif->GetPalette(0, table));
    ASSERT_EQ(table, (std::vector<int32_t>{0, 0xFF0000, 0x00FF00, 0x0000FF}));
    EXPECT_FALSE(m_gif->GetPalette(1, table)) << "frame 1 has no local table";
    EXPECT_TRUE(m_gif->SavePalettes());
    EXPECT_FALSE(m_gif->SavePalettes());
    std::vector<int32_t> shorter{0, 0x112233, 0};
    EXPECT_FALSE(m_gif->SetPalette(0, shorter));
    std::vector<int32_t> changed{0, 0x112233, 0x00FF00, 0x0000FF, 99};
    ASSERT_TRUE(m_gif->SetPalette(0, changed));
    m_gif->Refresh();
    // Red becomes &H112233 (red 11, green 22, blue 33), as pixels &HBBGGRR.
    EXPECT_EQ(m_gif->Surface().Pixel(0, 0), 0x332211);
    EXPECT_EQ(m_gif->AnimatedGIF()->Pixels().Pixel(0, 0), 0x332211);
    EXPECT_TRUE(m_gif->RestorePalettes(true));
    m_gif->Refresh();
    EXPECT_EQ(m_gif->Surface().Pixel(0, 0), 0x0000FF);
    EXPECT_FALSE(m_gif->RestorePalettes(true));
}

} // namespace
