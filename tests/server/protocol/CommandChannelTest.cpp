/*
 * Drives a command channel over real loopback sockets and checks what its clients read, which
 * events its owner hears and what its trace records. The fixture gives each channel test a fresh
 * channel on a free port, and the channel reports to a recorder whose list the tests compare in
 * order. One client holds the channel at a time: a second gets a refusal line and is closed,
 * without an event. The channel works from the event loop, so a test has to let the loop run
 * before it looks at the outcome. The last test needs no channel and checks the masking of
 * passwords in text.
 */
#include "platform/utility/cGeneralUtility.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/cNetServerCmdChannel.h"
#include "tests/support/FreePort.h"
#include "tests/support/Patience.h"
#include "tests/support/ProtocolClient.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstring>
#include <memory>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Keeps the events as text in the order of their arrival, a failure together with its reason.
// Comparing the whole list therefore also catches an event too many or one out of order.
struct RecordedEvents : cNetServerCmdChannelEvents {
    std::vector<std::string> seen;
    void Connected() override { seen.push_back("Connected"); }
    void ConnectionFail(const std::string& reason) override { seen.push_back("ConnectionFail " + reason); }
    void ConnectionClose() override { seen.push_back("ConnectionClose"); }
};

class ChannelFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        m_channel = std::make_unique<cNetServerCmdChannel>();
        m_channel->setEvents(&m_events);
        // The helper proposes ports until listen accepts one; 0 means that none was accepted, and
        // the tests have nothing to connect to.
        m_port = listenOnFreePort([this](int32_t port) { return m_channel->listen(port); });
        ASSERT_NE(m_port, 0);
    }

    // Members are destroyed in reverse order: the channel goes first, while the recorder it points
    // to and the registry still exist.
    TempRegistry m_registry;
    RecordedEvents m_events;
    std::unique_ptr<cNetServerCmdChannel> m_channel;
    uint16_t m_port = 0;
};

TEST_F(ChannelFrame, GreetsTheFirstClientAndRefusesTheNext) {
    EXPECT_EQ(m_channel->ConnectStatus(), "Listening");
    EXPECT_EQ(m_channel->LocalPort(), m_port);
    ProtocolClient first;
    ASSERT_TRUE(first.connect(m_port));
    const auto greeting = first.readLine();
    ASSERT_TRUE(greeting);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(greeting->rfind("+Connected AppName=\"", 0), 0u) << *greeting;
    EXPECT_NE(greeting->find(" Version=\""), std::string::npos);
    EXPECT_TRUE(m_channel->Connected());
    EXPECT_EQ(m_channel->ConnectStatus(), "Connected");
    EXPECT_EQ(m_channel->RemoteIP(), "127.0.0.1");
    EXPECT_GT(m_channel->RemotePort(), 0);

    ProtocolClient second;
    ASSERT_TRUE(second.connect(m_port));
    const auto refusal = second.readLine();
    ASSERT_TRUE(refusal);
    // The first client has sent nothing, so there is no activity to report and the time reads
    // 00:00.
    EXPECT_EQ(*refusal, "+ConnectRefused Another user is already connected!  They were last active at 00:00");
    EXPECT_TRUE(second.waitClosed());

    // The first client notices nothing.
    EXPECT_TRUE(m_channel->Connected());
    // Short on purpose: nothing comes.
    EXPECT_FALSE(first.readLine(100));
    EXPECT_TRUE(first.isOpen());
    // A refusal raises no event: the owner hears only of the client that was served.
    EXPECT_EQ(m_events.seen, (std::vector<std::string>{"Connected"}));
}

TEST_F(ChannelFrame, ClientCloseEndsTheConnection) {
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    ASSERT_TRUE(client.readLine());
    client.close();
    // The wait gives up after its limit without failing the test, so the state is checked again
    // below.
    ProtocolClient::pumpUntil([&] { return !m_channel->Connected(); }, kPatienceMs);
    EXPECT_FALSE(m_channel->Connected());
    EXPECT_EQ(m_channel->ConnectStatus(), "Listening");
    EXPECT_EQ(m_events.seen, (std::vector<std::string>{"Connected", "ConnectionClose"}));

    // The next client is served.
    ProtocolClient next;
    ASSERT_TRUE(next.connect(m_port));
    const auto greeting = next.readLine();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->rfind("+Connected", 0), 0u);
}

// The close and the new connection request wait together: the close is seen first, whatever order the
// event loop takes them in.
TEST_F(ChannelFrame, AClientThatReconnectsAtOnceIsGreeted) {
    // One lucky order proves little, so the handover is repeated 20 times.
    for (int i = 0; i < 20; ++i) {
        ProtocolClient first;
        ASSERT_TRUE(first.connect(m_port));
        ASSERT_TRUE(first.readLine()) << i;
        first.close();
        ProtocolClient again;
        ASSERT_TRUE(again.connect(m_port));
        const auto greeting = again.readLine();
        ASSERT_TRUE(greeting) << i;
        EXPECT_EQ(greeting->rfind("+Connected", 0), 0u) << i << ": " << *greeting;
        again.close();
        // Only the change from the first client to the second is meant to be tight. Here the
        // channel gets time to notice the close, so that the next round starts with a free slot.
        ProtocolClient::pumpUntil([&] { return !m_channel->Connected(); }, 5000);
    }
    std::vector<std::string> expected;
    // 20 rounds with two clients each make 40 pairs. A refused client would leave its pair out,
    // and a close seen too late would change the order.
    for (int i = 0; i < 40; ++i) {
        expected.push_back("Connected");
        expected.push_back("ConnectionClose");
    }
    EXPECT_EQ(m_events.seen, expected);
}

TEST_F(ChannelFrame, ListenDropsTheClientWithoutCloseEvent) {
    // A port of 0 is turned down before the running listener is touched: the channel goes on
    // listening on its old port, which the connection below relies on.
    EXPECT_FALSE(m_channel->listen(0));
    EXPECT_EQ(m_channel->ConnectStatus(), "Listening");
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    ASSERT_TRUE(client.readLine());
    // Listening again, even on the same port, first lets go of the current client. The owner asked
    // for this itself, so no ConnectionClose follows.
    ASSERT_TRUE(m_channel->listen(m_port));
    EXPECT_FALSE(m_channel->Connected());
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(m_events.seen, (std::vector<std::string>{"Connected"}));
}

TEST_F(ChannelFrame, DropsClientOnOverlongLine) {
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    ASSERT_TRUE(client.readLine());
    // No line end is sent: the length alone has to trigger the drop, as the channel would
    // otherwise gather bytes without limit.
    client.sendRaw(std::string(cNetServerCmdChannel::kMaxLineLength + 10, 'x'));
    EXPECT_TRUE(client.waitClosed());
    EXPECT_FALSE(m_channel->Connected());
    // Exactly two events: the failure takes the place of ConnectionClose and is not followed by
    // it. The size is asserted first because the next line reads index 1.
    ASSERT_EQ(m_events.seen.size(), 2u);
    EXPECT_EQ(m_events.seen[1], "ConnectionFail Request line too long");
}

// A client that has not logged in is no active user: its lines keep no slot and show in no refusal.
TEST_F(ChannelFrame, LinesBeforeLoginAreNoActivity) {
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    ASSERT_TRUE(client.readLine());
    client.sendRaw("\r\nHUBC_CONNECT\r\nHUBC_LOGIN\r\n");
    // Short on purpose: nothing comes.
    EXPECT_FALSE(client.readLine(100));
    EXPECT_EQ(m_channel->LastActive(), 0.0);
}

// More connection requests at once than Qt's default backlog of 50: the kernel completes every handshake
// while the server takes none, so none waits for the SYN retry a second later.
TEST_F(ChannelFrame, ABurstOfConnectionsIsHeldUntilTaken) {
    constexpr int kBurst = 200;
    std::vector<int> fds;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    for (int i = 0; i < kBurst; ++i) {
        // Non-blocking, so connect returns while its handshake is still under way and one thread
        // can start all 200. The reads further down rely on it too, as they must not wait on a
        // silent socket.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Closes the sockets however the test ends from here on, a failed assertion included.
    struct Closer {
        std::vector<int>& fds;
        ~Closer() {
            for (const int fd : fds) {
                ::close(fd);
            }
        }
    } closer{fds};
    // The event loop does not run here: the server accepts nothing meanwhile.
    int established = 0;
    QElapsedTimer waited;
    waited.start();
    while (established < kBurst && !waited.hasExpired(kPatienceMs)) {
        // Each pass counts anew; otherwise a connection already established would be counted again
        // every time.
        established = 0;
        for (const int fd : fds) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A connect that failed makes its socket writable too, so SO_ERROR has to be 0 as well
            // before it counts as established.
            if (::poll(&p, 1, 0) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                error == 0) {
                ++established;
            }
        }
        ::usleep(10000);
    }
    EXPECT_EQ(established, kBurst);
    // Then the first is served and every other one hears the refusal.
    int greeted = 0;
    int refused = 0;
    std::vector<std::string> lines(fds.size());
    ProtocolClient::pumpUntil(
        [&] {
            for (size_t i = 0; i < fds.size(); ++i) {
                char buffer[512];
                const ssize_t n = ::recv(fds[i], buffer, sizeof buffer, 0);
                // Nothing to read yet gives -1 and an ended connection 0; both are passed over. A
                // socket whose line is complete is skipped as well, so it is counted only once.
                if (n <= 0 || lines[i].find("\r\n") != std::string::npos) {
                    continue;
                }
                lines[i].append(buffer, static_cast<size_t>(n));
                if (lines[i].find("\r\n") != std::string::npos) {
                    // The comparison adds 0 or 1. The two prefixes part after "+Connect", so no
                    // line can count as both.
                    greeted += lines[i].rfind("+Connected", 0) == 0;
                    refused += lines[i].rfind("+ConnectRefused", 0) == 0;
                }
            }
            return greeted + refused >= kBurst;
        },
        kPatienceMs);
    EXPECT_EQ(greeted, 1);
    EXPECT_EQ(refused, kBurst - 1);
}

TEST_F(ChannelFrame, TracesTheCourseOfConnectionsAndRefusals) {
    ProtocolClient first;
    ProtocolClient second;
    const std::string all = traceOf([&] {
        EXPECT_FALSE(m_channel->listen(-1));
        ASSERT_TRUE(first.connect(m_port));
        ASSERT_TRUE(first.readLine());
        ASSERT_TRUE(second.connect(m_port));
        ASSERT_TRUE(second.readLine());
    });
    // An ASSERT inside the lambda leaves only the lambda, so a fatal failure there has to stop the
    // test here.
    ASSERT_FALSE(HasFatalFailure());
    // Pieces of the trace in their expected order; other lines may stand between them. The
    // connection request appears twice, once for the greeting and once for the refusal.
    const char* const course[] = {
        "Start cNetServerCmdChannel::Listen",
        "iPort = -1",
        "Exit cNetServerCmdChannel::Listen (iPort <= 0)",
        "Start cNetServerCmdChannel::clsListen_ConnectionRequest",
        "requestID=",
        "strMsg = +Connected AppName=",
        "RaiseEvent Connected",
        "End cNetServerCmdChannel::clsListen_ConnectionRequest",
        "Start cNetServerCmdChannel::clsListen_ConnectionRequest",
        "requestID=",
        "strMsg = +ConnectRefused Another user is already connected!  They were last active at 00:00",
        "End cNetServerCmdChannel::clsListen_ConnectionRequest",
    };
    size_t at = 0;
    for (const char* line : course) {
        at = all.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << all;
        // The search goes on behind the match, so a repeated piece has to be found a second time
        // and cannot match the same place again.
        at += std::strlen(line);
    }
}

TEST_F(ChannelFrame, TracesAnOverlongLineByItsStartAndLength) {
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    ASSERT_TRUE(client.readLine());
    // The 11 characters of "HUBC_LOGIN " leave 245 of the 256 that are shown, hence the 245
    // letters expected in the trace.
    const std::string flood = "HUBC_LOGIN " + std::string(cNetServerCmdChannel::kMaxLineLength + 10, 'y');
    const std::string trace = traceOf([&] {
        client.sendRaw(flood);
        EXPECT_TRUE(client.waitClosed());
    });
    EXPECT_EQ(m_events.seen.back(), "ConnectionFail Request line too long");
    // Each arrival shows its first 256 bytes and its length; the line itself is never copied whole.
    EXPECT_NE(trace.find("strData = HUBC_LOGIN " + std::string(245, 'y') + " ... ("), std::string::npos);
    EXPECT_LT(trace.size(), 64u * 1024) << "the trace copies the received bytes";
    EXPECT_NE(trace.find("bError = True"), std::string::npos);
}

TEST(PasswordMask, HidesPasswordsToTheEndOfTheirValueAtAnyDepth) {
    // A text and what masking makes of it. Each character of the value as written becomes one
    // asterisk, escapes included: a%20b gives five. The value ends at the quote of its own depth,
    // which is %22 one level down and %2522 two levels down; without quotes it ends at the blank.
    // The name matches in either case and keeps its spelling, but passwordless is a different
    // name.
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"username=\"jo\" password=\"abc123\"", "username=\"jo\" password=\"******\""},
        {"password=abc user=x", "password=*** user=x"},
        {"params=\"username%3D%22jo%22%20password%3D%22abc123%22\"",
         "params=\"username%3D%22jo%22%20password%3D%22******%22\""},
        {"x=\"a%3D%2522%2520password%253D%2522secret%2522\"",
         "x=\"a%3D%2522%2520password%253D%2522******%2522\""},
        {"PASSWORD=\"Abc\"", "PASSWORD=\"***\""},
        {"no secret here", "no secret here"},
        {"passwordless=1", "passwordless=1"},
        // Escaped blanks and "=" inside the value belong to it, at every depth.
        {"password=\"my%20secret%20pass%3Dword\" x=1", "password=\"*************************\" x=1"},
        {"params=\"password%3D%22my%2520pass%253Dw%22%20username%3D%22jo%22\"",
         "params=\"password%3D%22*****************%22%20username%3D%22jo%22\""},
        {"a=\"b%3D%2522password%253D%2522my%252520x%252522y%2522%2520c%253D1\"",
         "a=\"b%3D%2522password%253D%2522******************%2522%2520c%253D1\""},
        // A value cut off at the end of the text is hidden to that end.
        {"password=\"my%20sec", "password=\"********"},
        // Two passwords on one line.
        {"password=\"a%20b\" old%20password=\"c\"", "password=\"*****\" old%20password=\"*\""},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the input text tells which row
        // failed.
        EXPECT_EQ(maskPasswords(c.text), c.masked) << c.text;
    }
}

} // namespace
