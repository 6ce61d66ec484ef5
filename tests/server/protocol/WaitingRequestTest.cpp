#include "server/protocol/WaitingRequest.h"

#include "platform/playout/DirectoryContact.h"
#include "tests/support/Patience.h"
#include "tests/support/ProtocolClient.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace {

// The unit on a real work queue, its owner's side recorded: which uploads are under way, how often it was
// told a request may go on, and the keep-alive lines it asked for.
class WaitingRequestTest : public ::testing::Test {
protected:
    WaitingRequestTest() {
        ensureQtApp();
        WaitingRequest::Hooks hooks;
        hooks.uploadsUnderWay = [this](uint64_t connection, const WaitingRequest::Uploads& uploads) {
            asked.push_back(connection);
            // The client's own upload of this one never ends: only the bound on a left client's wait does.
            if (uploads.audioFile == "trickling.wav") {
                return uploads.followsReceipts(std::chrono::steady_clock::now());
            }
            return uploadsUnderWay && uploads.audioFile == "a.wav";
        };
        hooks.ready = [this] { ++readyTold; };
        hooks.keepAlive = [this](uint64_t connection, const std::string& msgid, int32_t percent) {
            keepAlives.push_back(std::to_string(connection) + " " + msgid + " " + std::to_string(percent));
        };
        waiting = std::make_unique<WaitingRequest>(work, std::move(hooks));
    }

    static RequestLine line(uint64_t connection, const char* word, AfterClose after = AfterClose::Drop) {
        return {connection, word, "params", "7", after};
    }

    AudioWorkQueue work;
    std::unique_ptr<WaitingRequest> waiting;
    bool uploadsUnderWay = true;
    std::vector<uint64_t> asked;
    int readyTold = 0;
    std::vector<std::string> keepAlives;
};

TEST_F(WaitingRequestTest, AWaitForUploadsHoldsEveryLineUntilTheyAreStoredThenGivesBackItsLine) {
    EXPECT_FALSE(waiting->holds(3, "HUBC_GETAUDIO"));
    waiting->waitForUploads(line(3, "HUBC_DELETEHDITEM", AfterClose::CarryOut), {"a.wav", true, false}, "");
    EXPECT_TRUE(waiting->of(3));
    EXPECT_FALSE(waiting->of(4));
    EXPECT_EQ(waiting->afterClose(), AfterClose::CarryOut);
    // Its own client's lines and the next client's alike, a login too.
    EXPECT_TRUE(waiting->holds(3, "HUBC_GETCURRENTHOUR"));
    EXPECT_TRUE(waiting->holds(4, "HUBC_LOGIN"));

    waiting->uploadsChanged();
    EXPECT_FALSE(waiting->ready());
    uploadsUnderWay = false;
    waiting->uploadsChanged();
    waiting->uploadsChanged();
    EXPECT_TRUE(waiting->ready());
    EXPECT_EQ(readyTold, 1);
    // Asked for the request's own client, whoever is connected by then.
    EXPECT_EQ(asked, (std::vector<uint64_t>{3, 3}));

    const RequestLine again = waiting->resume();
    EXPECT_EQ(again.connection, 3u);
    EXPECT_EQ(again.word, "HUBC_DELETEHDITEM");
    EXPECT_EQ(again.params, "params");
    EXPECT_EQ(again.msgid, "7");
    EXPECT_EQ(again.afterClose, AfterClose::CarryOut);
    EXPECT_FALSE(waiting->waiting());
    EXPECT_FALSE(waiting->holds(4, "HUBC_LOGIN"));
}

// A second request that would wait while one waits would lose the first, a change maybe: the owner holds
// every such line, so it is a fault, and a debug build stops there.
TEST_F(WaitingRequestTest, ASecondRequestThatWouldWaitIsAFaultNeverASilentDrop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    waiting->waitForUploads(line(3, "HUBC_DELETEHDITEM", AfterClose::CarryOut), {"a.wav", true, false}, "");
    EXPECT_DEBUG_DEATH(
        waiting->waitForUploads(line(3, "HUBC_NEWAUDIO", AfterClose::CarryOut), {"", false, true}, ""),
        "second request");
}

TEST_F(WaitingRequestTest, ACompressionsFileIsHandedOnceToTheRequestAgainAndOnlyForItsPart) {
    const auto job = work.submit(
        [](AudioWorkQueue::Job&) { return true; },
        [this](bool) { waiting->compressed(FileHandle(::open("/dev/null", O_RDONLY | O_CLOEXEC))); });
    waiting->waitForCompression(line(5, "HUBC_GETAUDIO"), "1001", 1, job, "9");
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return waiting->ready(); }, kPatienceMs));
    EXPECT_EQ(readyTold, 1);
    waiting->resume();
    EXPECT_FALSE(waiting->takePrepared("1001", 4)) << "another part";
    auto file = waiting->takePrepared("1001", 1);
    ASSERT_TRUE(file);
    EXPECT_GE(file->get(), 0);
    EXPECT_FALSE(waiting->takePrepared("1001", 1)) << "taken once";
    waiting->resumed();

    // An outcome the handling left untaken is no later request's.
    const auto second = work.submit(
        [](AudioWorkQueue::Job&) { return true; },
        [this](bool) { waiting->compressed(FileHandle(::open("/dev/null", O_RDONLY | O_CLOEXEC))); });
    waiting->waitForCompression(line(5, "HUBC_GETAUDIO"), "1002", -1, second, "");
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return waiting->ready(); }, kPatienceMs));
    waiting->resume();
    waiting->resumed();
    EXPECT_FALSE(waiting->takePrepared("1002", -1));
}

TEST_F(WaitingRequestTest, KeepAliveLinesGoOutOnceASecondWhileItWaitsAndStopWithIt) {
    waiting->waitForUploads(line(2, "HUBC_GETAUDIO"), {"a.wav", false, true}, "msg1");
    waiting->progress(40);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return keepAlives.size() >= 2; }, kPatienceMs));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ(keepAlives.front(), "2 msg1 40");
    uploadsUnderWay = false;
    waiting->uploadsChanged();
    const size_t told = keepAlives.size();
    // None after its wait is over: a little more than the second between two of them.
    ProtocolClient::pump(1300);
    EXPECT_EQ(keepAlives.size(), told);

    // A request that owes none sends none.
    waiting->resume();
    uploadsUnderWay = true;
    waiting->waitForUploads(line(2, "HUBC_GETHDMODIFIED"), {"a.wav", false, false}, "");
    ProtocolClient::pump(1300);
    EXPECT_EQ(keepAlives.size(), told);
}

TEST_F(WaitingRequestTest, AnAbandonedRequestsCompressionIsCancelledAndNeverGoesOn) {
    std::atomic<bool> release{false};
    const auto job = work.submit(
        [&release](AudioWorkQueue::Job& self) {
            while (!release && !self.cancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return !self.cancelled();
        },
        [this](bool) { waiting->compressed(FileHandle()); });
    waiting->waitForCompression(line(6, "HUBC_GETAUDIO"), "1001", -1, job, "3");
    waiting->abandon();
    EXPECT_TRUE(job->cancelled());
    EXPECT_FALSE(waiting->waiting());
    release = true;
    // The job's end would come at once: a while for it.
    ProtocolClient::pump(300);
    EXPECT_FALSE(waiting->ready());
    EXPECT_EQ(readyTold, 0);
    EXPECT_TRUE(keepAlives.empty());
}

TEST_F(WaitingRequestTest, APasswordCheckHoldsItsClientsLinesAndLoginsOnlyAndDecidesOnceChecked) {
    waiting->waitForPasswordCheck(line(8, "HUBC_LOGIN", AfterClose::LogIn), DirectoryContact::standIn(1000),
                                  "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(waiting->holds(8, "HUBC_GETDBLIST"));
    EXPECT_TRUE(waiting->holds(9, "HUBC_LOGIN"));
    EXPECT_FALSE(waiting->holds(9, "HUBC_CONNECT"));
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return waiting->ready(); }, kPatienceMs));
    EXPECT_EQ(waiting->resume().word, "HUBC_LOGIN");
    const auto outcome = waiting->takePasswordOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->matched);
    EXPECT_TRUE(outcome->contact);
    EXPECT_FALSE(waiting->takePasswordOutcome());
}

// A request of a client that has left follows that client's own upload still coming for the bound only,
// whether the client left while it waited or had left when it began to wait; while the client is connected
// it waits as long as the upload comes.
TEST_F(WaitingRequestTest, ALeftClientsRequestFollowsItsOwnUploadForTheBoundOnly) {
    using namespace std::chrono;
    for (int round = 0; round < 5; ++round) {
        for (const bool leftBefore : {false, true}) {
            SCOPED_TRACE(std::string(leftBefore ? "left before the wait" : "left while it waited") +
                         ", round " + std::to_string(round));
            WaitingRequest::Uploads uploads{"trickling.wav", true, false};
            if (leftBefore) {
                uploads.receiptsUntil = steady_clock::now() + milliseconds(200);
            }
            readyTold = 0;
            waiting->waitForUploads(line(5, "HUBC_DELETEHDITEM", AfterClose::CarryOut), uploads, "");
            if (!leftBefore) {
                // Connected: nothing ends the wait but the upload. A while, far longer than the bound below.
                ProtocolClient::pump(300);
                EXPECT_EQ(readyTold, 0);
                waiting->clientLeft(5, steady_clock::now() + milliseconds(200));
            }
            EXPECT_TRUE(ProtocolClient::pumpUntil([&] { return readyTold > 0; }, kPatienceMs))
                << "the left client's wait outlived its bound";
            if (waiting->ready()) {
                waiting->resume();
                waiting->resumed();
            }
        }
    }
}

// A preparation that waited for an upload and then waits for its compression goes on with its keep-alive
// lines a second apart: waiting again does not start the second anew.
TEST_F(WaitingRequestTest, ARequestThatWaitsAgainKeepsItsKeepAliveRhythm) {
    using namespace std::chrono;
    const RequestLine preparation = line(2, "HUBC_GETAUDIO");
    waiting->waitForUploads(preparation, {"a.wav", false, true}, "msg1");
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return keepAlives.size() == 1; }, kPatienceMs));
    const auto first = steady_clock::now();
    ProtocolClient::pump(800);
    uploadsUnderWay = false;
    waiting->uploadsChanged();
    ASSERT_TRUE(waiting->ready());
    waiting->resume();
    waiting->resumed();
    std::atomic<bool> release{false};
    const auto job = work.submit(
        [&](AudioWorkQueue::Job&) {
            while (!release) {
                std::this_thread::sleep_for(milliseconds(5));
            }
            return true;
        },
        [this](bool) { waiting->compressed(FileHandle()); });
    waiting->waitForCompression(preparation, "1001", -1, job, "msg1");
    const bool came = ProtocolClient::pumpUntil([&] { return keepAlives.size() == 2; }, kPatienceMs);
    const auto gap = steady_clock::now() - first;
    release = true;
    ASSERT_TRUE(came);
    // A second after the one before, not a second after the new wait began (1.8 s after the one before).
    EXPECT_LT(gap, milliseconds(1600));
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return waiting->ready(); }, kPatienceMs));
}

} // namespace
