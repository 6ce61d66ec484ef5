#include "server/protocol/cNetDataChannel.h"
#include "tests/support/FreePort.h"
#include "tests/support/LoopbackConnection.h"
#include "tests/support/Patience.h"
#include "tests/support/ProtocolClient.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct Owner : cNetDataChannelEvents {
    std::string file;        // what a file reference stands for
    std::string receivePath; // where uploads go ("" = a temporary file)
    bool keepReceived = false;
    std::vector<std::string> log;
    std::vector<int32_t> progress;
    std::string received;

    void GetRefType(const std::string& ref, int32_t& type) override {
        type = ref == "refused" ? drtRefused : drtFile;
    }
    // Transfers of "getonly" may only be downloads.
    bool AllowTransfer(const std::string& ref, bool send) override { return ref != "getonly" || send; }
    void GetRefData(const std::string& ref, bool upload, std::string& data) override {
        data = upload ? file : receivePath;
        log.push_back(std::string(upload ? "send " : "receive ") + ref);
    }
    void DataSent(const std::string& ref) override { log.push_back("sent " + ref); }
    void DataReceived(const std::string& ref, const std::string& path, bool& deleteFile) override {
        received = readFileBytes(path);
        log.push_back("received " + ref);
        deleteFile = !keepReceived;
    }
    // Cancels at the first progress at or past it (0: never).
    int32_t cancelFrom = 0;
    std::vector<int32_t> processed;
    // Writes this in place of each block's first byte (0: leaves the blocks alone).
    char markBlocks = 0;
    void ProcessSendData(char* block, int32_t length) override {
        processed.push_back(length);
        if (markBlocks != 0) {
            block[0] = markBlocks;
        }
    }
    void SendProgress(int32_t sent, int32_t total, bool& cancel) override {
        progress.push_back(sent);
        (void)total;
        cancel = cancelFrom > 0 && sent >= cancelFrom;
    }
    void ConnectionClose() override { log.push_back("close"); }
};

// The client sees a download's end with its last byte; the server ends the transfer (its events) once the
// network has delivered every byte.
bool endedAtTheServer(const Owner& owner) {
    return ProtocolClient::pumpUntil([&] { return !owner.log.empty() && owner.log.back() == "close"; },
                                     kPatienceMs);
}

class DataChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        m_channel.setEvents(&m_owner);
        m_port = listenOnFreePort([this](int32_t port) { return m_channel.listen(port); });
        ASSERT_NE(m_port, 0);
    }
    std::string download(const std::string& request) {
        ProtocolClient client;
        EXPECT_TRUE(client.connect(m_port));
        client.sendRaw(request);
        client.waitClosed();
        return m_lastBytes = drain(client);
    }
    static std::string drain(ProtocolClient& client) {
        std::string all;
        // Closed already: every line is there.
        while (auto line = client.readLine(10)) {
            all += *line + "\r\n";
        }
        return all;
    }

    TempRegistry m_registry;
    TempFolder m_dir;
    Owner m_owner;
    cNetDataChannel m_channel;
    uint16_t m_port = 0;
    std::string m_lastBytes;
};

TEST_F(DataChannel, SendsAFileInBlocksAfterAGetHeader) {
    m_owner.file = m_dir.file("song.wma");
    std::string content(20000, 'a');
    content += "\r\n";
    std::ofstream(m_owner.file, std::ios::binary) << content;

    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    client.sendRaw(std::string("get123") + '\0');
    EXPECT_TRUE(client.waitClosed());
    const auto line = client.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, std::string("PUT123") + '\0' + std::string(20000, 'a'));
    EXPECT_TRUE(endedAtTheServer(m_owner));
    EXPECT_EQ(m_owner.progress, (std::vector<int32_t>{8001, 16001, 20002}));
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"send 123", "sent 123", "close"}));
    EXPECT_EQ(m_channel.ConnectStatus(), "Listening");
}

// Letters only, so that the client's line reading leaves them as they are; CR LF ends the file.
std::string fileOf(size_t size) {
    std::mt19937 random(static_cast<uint32_t>(size));
    std::string text(size - 2, ' ');
    for (char& c : text) {
        c = static_cast<char>('a' + random() % 26);
    }
    return text + "\r\n";
}

// Files that end inside a block and inside a group of blocks read at once: every byte arrives, and the
// events still come per 8000-byte block.
TEST_F(DataChannel, DownloadsEveryByteOfOddSizes) {
    for (const size_t size : {size_t{7}, size_t{64001}, size_t{152007}}) {
        m_owner.file = m_dir.file("odd.wma");
        const std::string content = fileOf(size);
        std::ofstream(m_owner.file, std::ios::binary | std::ios::trunc) << content;
        m_owner.progress.clear();
        m_owner.processed.clear();
        ProtocolClient client;
        ASSERT_TRUE(client.connect(m_port));
        client.sendRaw(std::string("GET5") + '\0');
        EXPECT_TRUE(client.waitClosed());
        const auto line = client.readLine();
        ASSERT_TRUE(line) << size;
        EXPECT_TRUE(*line == std::string("PUT5") + '\0' + content.substr(0, size - 2)) << size;
        std::vector<int32_t> blocks;
        std::vector<int32_t> positions;
        for (size_t at = 0; at < size; at += 8000) {
            blocks.push_back(static_cast<int32_t>(std::min<size_t>(8000, size - at)));
            positions.push_back(static_cast<int32_t>(std::min(at + 8001, size)));
        }
        EXPECT_EQ(m_owner.processed, blocks) << size;
        EXPECT_EQ(m_owner.progress, positions) << size;
        ASSERT_TRUE(endedAtTheServer(m_owner)) << size;
        ASSERT_GE(m_owner.log.size(), 2u);
        EXPECT_EQ(m_owner.log[m_owner.log.size() - 2], "sent 5");
        m_owner.log.clear();
    }
}

// A cancel at the fourth block of a group stops the transfer there: those four blocks went out, nothing after
// them, and the file is not reported sent.
TEST_F(DataChannel, ACancelInsideAGroupStopsAtItsBlock) {
    m_owner.file = m_dir.file("long.wma");
    // CR LF closes the fourth block, so the client reads up to there as one line; the end of the group of eight
    // has another, which the client would read had the rest of the group gone out.
    std::string content = fileOf(200003);
    for (const size_t end : {size_t{4 * 8000}, size_t{8 * 8000}}) {
        content[end - 2] = '\r';
        content[end - 1] = '\n';
    }
    std::ofstream(m_owner.file, std::ios::binary) << content;
    m_owner.cancelFrom = 4 * 8000 + 1;
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    client.sendRaw(std::string("GET6") + '\0');
    EXPECT_TRUE(client.waitClosed());
    const auto line = client.readLine();
    ASSERT_TRUE(line);
    EXPECT_TRUE(*line == std::string("PUT6") + '\0' + content.substr(0, 4 * 8000 - 2));
    // Closed already: no wait.
    EXPECT_FALSE(client.readLine(100));
    EXPECT_TRUE(endedAtTheServer(m_owner));
    EXPECT_EQ(m_owner.progress, (std::vector<int32_t>{8001, 16001, 24001, 32001}));
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"send 6", "close"}));
}

// How a client takes a download: at most `readSize` bytes a read, a pause after each, and a receive buffer of
// `receiveBuffer` bytes (0: the system's).
struct Reader {
    size_t readSize = 65536;
    int pauseMs = 0;
    int receiveBuffer = 0;
};

// Sends the request and takes everything until the server closes, from a thread of its own: a download larger
// than the network holds finishes only while its client reads.
std::string fetchInThread(uint16_t port, const std::string& request, Reader how = {}) {
    std::string received;
    std::atomic<bool> done = false;
    std::jthread reader([&] {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A server that never closes fails the test instead of holding it.
        const timeval limit{kPatienceMs / 1000, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (how.receiveBuffer > 0) {
            ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &how.receiveBuffer, sizeof how.receiveBuffer);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            std::vector<char> buffer(how.readSize);
            ssize_t n;
            while ((n = ::recv(s, buffer.data(), buffer.size(), 0)) > 0) {
                received.append(buffer.data(), static_cast<size_t>(n));
                if (how.pauseMs > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(how.pauseMs));
                }
            }
        }
        ::close(s);
        done = true;
    });
    ProtocolClient::pumpUntil([&] { return done.load(); }, kPatienceMs);
    reader.join();
    return received;
}

// Many times the blocks read ahead of the network, so the reading wraps around them while the network takes
// them: every block goes out once, in order, with the bytes the owner changed in it.
TEST_F(DataChannel, ALongDownloadCarriesTheOwnersChangesToEveryBlock) {
    m_owner.file = m_dir.file("long.wma");
    const size_t size = size_t{cNetDataChannel::kSendRingBlocks} * 8000 * 3 + 5007;
    const std::string content = fileOf(size);
    std::ofstream(m_owner.file, std::ios::binary) << content;
    m_owner.markBlocks = '#';
    std::string expected = content;
    for (size_t at = 0; at < size; at += 8000) {
        expected[at] = '#';
    }
    const std::string received = fetchInThread(m_port, std::string("GET7") + '\0');
    EXPECT_TRUE(received == std::string("PUT7") + '\0' + expected) << received.size();
    EXPECT_EQ(m_owner.processed.size(), size / 8000 + 1);
    EXPECT_EQ(m_owner.progress.back(), static_cast<int32_t>(size));
    EXPECT_TRUE(endedAtTheServer(m_owner));
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"send 7", "sent 7", "close"}));
}

// The end of a download reaches the reader with its last byte, from the sending thread: the server's event
// loop need not run for it. The owner hears of the end once the reader has taken every byte.
TEST_F(DataChannel, ADownloadsEndReachesTheReaderWithItsLastByte) {
    m_owner.file = m_dir.file("end.wma");
    const std::string content = fileOf(300007);
    std::ofstream(m_owner.file, std::ios::binary) << content;
    std::atomic<size_t> got{0};
    // 1 while the connection is open, 0 at its end, else the errno of the read that failed.
    std::atomic<int> end{1};
    std::jthread reader([&] {
        const LoopbackConnection connection(m_port, std::string("GET4") + '\0');
        char buffer[65536];
        while (connection.fd() >= 0) {
            const ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, 0);
            if (n <= 0) {
                end = n == 0 ? 0 : errno;
                return;
            }
            got += static_cast<size_t>(n);
        }
        end = ENOTCONN;
    });
    // The file fits the bytes read ahead: once the reader has them all, the server's part is done.
    const size_t whole = std::string("PUT4").size() + 1 + content.size();
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return got == whole || end != 1; }, kPatienceMs));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (end == 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(end.load(), 0);
    EXPECT_EQ(got.load(), whole);
    EXPECT_TRUE(endedAtTheServer(m_owner));
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"send 4", "sent 4", "close"}));
}

TEST_F(DataChannel, ReceivesAnOddSizedUploadWhole) {
    std::string content = fileOf(150007);
    content[100] = '\0';
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    client.sendRaw(std::string("PUT8") + '\0');
    for (size_t at = 0; at < content.size(); at += 30011) {
        client.sendRaw(content.substr(at, 30011));
    }
    client.close();
    ProtocolClient::pumpUntil([&] { return !m_owner.received.empty(); }, kPatienceMs);
    EXPECT_TRUE(m_owner.received == content) << m_owner.received.size();
}

TEST_F(DataChannel, ReceivesAnUploadSplitAcrossArrivals) {
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    client.sendRaw("PU");
    client.sendRaw("T123");
    client.sendRaw(std::string(1, '\0') + "first ");
    client.sendRaw("second");
    client.close();
    ProtocolClient::pumpUntil([&] { return !m_owner.received.empty(); }, kPatienceMs);
    EXPECT_EQ(m_owner.received, "first second");
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"receive 123", "received 123", "close"}));
}

TEST_F(DataChannel, RefusedReferenceAndBadHeaderCloseWithoutAHeader) {
    EXPECT_EQ(download(std::string("GETrefused") + '\0'), "");
    EXPECT_EQ(download(std::string("XYZ1") + '\0'), "");
    EXPECT_EQ(download(std::string(cNetDataChannel::kMaxHeader + 10, 'G')), "");
    // Too long a header is refused also when its zero byte comes with it.
    m_owner.file = m_dir.file("a.wma");
    std::ofstream(m_owner.file, std::ios::binary) << "x\r\n";
    EXPECT_EQ(download("GET" + std::string(cNetDataChannel::kMaxHeader, '1') + '\0'), "");
    EXPECT_EQ(download(std::string("GET1") + '\0'), std::string("PUT1") + '\0' + "x\r\n");
}

TEST_F(DataChannel, ATransferTheOwnerDoesNotAllowIsClosedBeforeAnythingElse) {
    m_owner.file = m_dir.file("a.wma");
    std::ofstream(m_owner.file, std::ios::binary) << "x\r\n";
    EXPECT_EQ(download(std::string("PUTgetonly") + '\0' + "data"), "");
    EXPECT_EQ(m_owner.log, std::vector<std::string>{"close"}) << "no file was named for the refused upload";
    EXPECT_EQ(download(std::string("GETgetonly") + '\0'), std::string("PUTgetonly") + '\0' + "x\r\n");
}

TEST_F(DataChannel, OnlyTheAllowedPeerIsServed) {
    m_owner.file = m_dir.file("a.wma");
    std::ofstream(m_owner.file, std::ios::binary) << "x\r\n";
    m_channel.setAllowedPeer("10.1.2.3");
    EXPECT_EQ(download(std::string("GET1") + '\0'), "");
    m_channel.setAllowedPeer("127.0.0.1");
    EXPECT_EQ(download(std::string("GET1") + '\0'), std::string("PUT1") + '\0' + "x\r\n");
}

TEST_F(DataChannel, ListenAbandonsAHalfReceivedUpload) {
    m_owner.receivePath = m_dir.file("upload.part");
    ProtocolClient client;
    ASSERT_TRUE(client.connect(m_port));
    client.sendRaw(std::string("PUT9") + '\0' + "partial");
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !m_owner.log.empty(); }, kPatienceMs));
    ASSERT_TRUE(m_channel.listen(m_port));
    EXPECT_FALSE(std::ifstream(m_owner.receivePath).good());
    EXPECT_EQ(m_owner.received, "");
}

} // namespace

namespace {

struct FailRecorder : Owner {
    std::vector<std::string> failures;
    void ConnectionFail(const std::string& reason) override { failures.push_back(reason); }
};

// A channel of its own, whose owner records failures, over a file or receive path the test names.
class DataChannelIdle : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        channel.setEvents(&owner);
    }
    // Listens; the port, 0 when none was free.
    uint16_t listen() {
        return listenOnFreePort([this](int32_t p) { return channel.listen(p); });
    }
    // A download of that content is served.
    void serve(const std::string& name, const std::string& content) {
        owner.file = dir.file(name);
        std::ofstream(owner.file, std::ios::binary) << content;
    }

    TempRegistry registry;
    TempFolder dir;
    FailRecorder owner;
    cNetDataChannel channel;
};

TEST_F(DataChannelIdle, AStalledUploadIsAbandonedAndItsFileRemoved) {
    owner.receivePath = dir.file("upload.part");
    channel.setIdleLimit(100);
    const uint16_t port = listen();
    ASSERT_NE(port, 0);
    ProtocolClient client;
    ASSERT_TRUE(client.connect(port));
    client.sendRaw(std::string("PUT7") + '\0' + "some bytes then nothing");
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(owner.failures, (std::vector<std::string>{"The transfer stalled"}));
    EXPECT_EQ(owner.received, "");
    EXPECT_FALSE(std::ifstream(owner.receivePath).good());
}

// Gives the connections that the listener on `port` (one of this process's sockets) accepts a send buffer of
// `bytes`: they inherit it, and the kernel then holds little of a download, so the reader paces the sending.
// False when no such listener was found.
bool capAcceptedSendBuffer(uint16_t port, int bytes) {
    bool capped = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_storage address{};
        socklen_t addressSize = sizeof address;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0) {
            continue;
        }
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        const uint16_t at = address.ss_family == AF_INET ? ntohs(v4->sin_port)
                            : address.ss_family == AF_INET6 ? ntohs(v6->sin6_port)
                                                            : 0;
        if (at == port) {
            capped = ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 || capped;
        }
    }
    return capped;
}

// A client that takes the download slowly but steadily through a small window keeps it alive, however long the
// whole takes: only a transfer that moves no byte is a stall.
TEST_F(DataChannelIdle, ASlowButSteadyDownloadIsNoStall) {
    const std::string content = fileOf(3'000'007);
    serve("slow.wma", content);
    // The whole takes twice the limit at least (183 reads, 25 ms apart), while a loaded machine may hold
    // either side for a few hundred milliseconds between two reads.
    channel.setIdleLimit(2000);
    const uint16_t port = listen();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(capAcceptedSendBuffer(port, 65536));
    const std::string received = fetchInThread(port, std::string("GET3") + '\0', Reader{16384, 25, 65536});
    EXPECT_TRUE(received == std::string("PUT3") + '\0' + content) << received.size();
    EXPECT_TRUE(endedAtTheServer(owner));
    EXPECT_EQ(owner.failures, std::vector<std::string>{});
    EXPECT_EQ(owner.log, (std::vector<std::string>{"send 3", "sent 3", "close"}));
}

// A client that asks for a download and then takes nothing: the sending stops at the idle limit, the transfer
// fails as stalled, and the port serves the next client.
TEST_F(DataChannelIdle, ADownloadNobodyTakesIsAbandonedAndThePortServesTheNext) {
    // More than the network and the read-ahead hold together.
    serve("big.wma", std::string(24 << 20, 'z'));
    channel.setIdleLimit(200);
    const uint16_t port = listen();
    ASSERT_NE(port, 0);
    ProtocolClient idle;
    ASSERT_TRUE(idle.connect(port));
    idle.sendRaw(std::string("GET1") + '\0');
    ProtocolClient::pumpUntil([&] { return !owner.failures.empty(); }, kPatienceMs);
    EXPECT_EQ(owner.failures, (std::vector<std::string>{"The transfer stalled"}));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"send 1"}));

    owner.file = dir.file("small.wma");
    std::ofstream(owner.file, std::ios::binary) << "ok\r\n";
    ProtocolClient next;
    ASSERT_TRUE(next.connect(port));
    next.sendRaw(std::string("GET2") + '\0');
    const auto line = next.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, std::string("PUT2") + '\0' + "ok");
}

// Asks for a download on a thread of its own, takes a first stretch of it, waits until it is let go, then
// reads to the end of the connection.
class PausingReader {
public:
    PausingReader(uint16_t port, const std::string& request)
        : m_thread([this, port, request] { run(port, request); }) {}
    ~PausingReader() { m_go = true; }
    bool tookAStretch() {
        return ProtocolClient::pumpUntil([this] { return got > kStretch; }, kPatienceMs);
    }
    // Lets the reader go on and waits for the end of its connection, the event loop running: -1 for a close,
    // else the errno of the read that failed.
    int readToTheEnd() {
        m_go = true;
        ProtocolClient::pumpUntil([this] { return m_end != 0; }, kPatienceMs);
        m_thread.join();
        return m_end;
    }
    std::atomic<size_t> got{0};

private:
    static constexpr size_t kStretch = 100000;
    void run(uint16_t port, const std::string& request) {
        const LoopbackConnection connection(port, request);
        char buffer[65536];
        while (connection.fd() >= 0) {
            while (got > kStretch && !m_go) {
                ::usleep(1000);
            }
            const ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_end = n == 0 ? -1 : errno;
                return;
            }
            got += static_cast<size_t>(n);
        }
        m_end = ENOTCONN;
    }
    std::atomic<bool> m_go{false};
    std::atomic<int> m_end{0};
    // Last: the thread starts once everything it uses is made.
    std::jthread m_thread;
};

// A download the owner abandons before its end (the client's session ended, another transfer was announced)
// is cut with a reset: the client cannot take what it got for the whole file.
TEST_F(DataChannelIdle, ADownloadCutShortIsResetNotClosed) {
    serve("big.wma", std::string(24 << 20, 'z'));
    const uint16_t port = listen();
    ASSERT_NE(port, 0);
    PausingReader reader(port, std::string("GET1") + '\0');
    const bool started = reader.tookAStretch();
    channel.stop();
    // The reader is let go on every path before a check can end the test.
    const int end = reader.readToTheEnd();
    ASSERT_TRUE(started);
    EXPECT_EQ(end, ECONNRESET);
    EXPECT_LT(reader.got.load(), size_t{24} << 20);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"send 1"})) << "no DataSent, no close event";
}

// A download whose file another program cuts short while it is sent cannot send what it announced: it is
// reset, so the client cannot take what it got for the whole file, and the owner hears why.
TEST_F(DataChannelIdle, ADownloadWhoseFileIsCutShortIsReset) {
    serve("cut.wma", std::string(24 << 20, 'z'));
    const uint16_t port = listen();
    ASSERT_NE(port, 0);
    PausingReader reader(port, std::string("GET1") + '\0');
    const bool started = reader.tookAStretch();
    std::filesystem::resize_file(owner.file, 3 << 20);
    const int end = reader.readToTheEnd();
    ASSERT_TRUE(started);
    EXPECT_EQ(end, ECONNRESET);
    EXPECT_LT(reader.got.load(), size_t{24} << 20);
    EXPECT_EQ(owner.failures, std::vector<std::string>{"The file ended before its announced length"});
    EXPECT_EQ(owner.log, (std::vector<std::string>{"send 1"})) << "no DataSent, no close event";
}

} // namespace

namespace {

struct ThrowingOwner : Owner {
    void GetRefType(const std::string& ref, int32_t& type) override {
        if (ref == "boom") {
            throw std::runtime_error("the store is damaged");
        }
        Owner::GetRefType(ref, type);
    }
};

TEST(DataChannelErrors, AnOwnersErrorEndsTheTransferNotTheServer) {
    ensureQtApp();
    TempRegistry registry;
    TempFolder dir;
    ThrowingOwner owner;
    owner.file = dir.file("a.wma");
    std::ofstream(owner.file, std::ios::binary) << "ok\r\n";
    cNetDataChannel channel;
    channel.setEvents(&owner);
    const uint16_t port = listenOnFreePort([&channel](int32_t p) { return channel.listen(p); });
    ASSERT_NE(port, 0);
    ProtocolClient failing;
    ASSERT_TRUE(failing.connect(port));
    failing.sendRaw(std::string("GETboom") + '\0');
    EXPECT_TRUE(failing.waitClosed());
    // Closed already: no wait.
    EXPECT_FALSE(failing.readLine(10));

    ProtocolClient next;
    ASSERT_TRUE(next.connect(port));
    next.sendRaw(std::string("GET1") + '\0');
    const auto line = next.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, std::string("PUT1") + '\0' + "ok");
}

} // namespace
