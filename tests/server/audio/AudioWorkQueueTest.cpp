// The audio work queue on its own thread, with the event loop of the test's thread taking what it hands back.
#include "server/audio/AudioWorkQueue.h"
#include "tests/support/Patience.h"
#include "tests/support/ProtocolClient.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Priority = AudioWorkQueue::Priority;

class AudioWorkQueueTest : public ::testing::Test {
protected:
    AudioWorkQueueTest() { ensureQtApp(); }

    // Work that holds the queue's thread until its job is cancelled, so that what comes after it waits.
    // Bounded by the patience, so that a fault ends the test instead of hanging it.
    AudioWorkQueue::Work held(std::atomic<bool>& started) {
        return [&started](AudioWorkQueue::Job& job) {
            started = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
            while (!job.cancelled() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        };
    }
    // Work that notes its name where it runs and posts a line home before it ends.
    AudioWorkQueue::Work noted(const std::string& name, bool result = true) {
        return [this, name, result](AudioWorkQueue::Job& job) {
            {
                const std::lock_guard lock(m_mutex);
                m_ran.push_back(name + (job.cancelled() ? " cancelled" : ""));
            }
            job.post([this, name] { heard(name + " posted"); });
            return result;
        };
    }
    std::function<void(bool)> done(const std::string& name) {
        return [this, name](bool result) { heard(name + (result ? " done" : " done false")); };
    }
    void heard(const std::string& line) {
        m_heard.push_back(line);
        m_elsewhere = m_elsewhere || std::this_thread::get_id() != m_home;
    }
    std::vector<std::string> ran() {
        const std::lock_guard lock(m_mutex);
        return m_ran;
    }
    bool heardAll(size_t count) {
        return ProtocolClient::pumpUntil([&] { return m_heard.size() >= count; }, kPatienceMs);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_ran;
    std::vector<std::string> m_heard;
    const std::thread::id m_home = std::this_thread::get_id();
    bool m_elsewhere = false;
    AudioWorkQueue m_queue;
};

// Background work waits while any other work is queued, whatever came first; each end comes home after what
// its work posted, in the order the work ran.
TEST_F(AudioWorkQueueTest, WorkNobodyWaitsForGivesWayAndEachEndFollowsWhatItsWorkPosted) {
    std::atomic<bool> started{false};
    const auto blocker = m_queue.submit(held(started), done("blocker"));
    m_queue.submit(noted("background 1"), done("background 1"), false, Priority::Background);
    m_queue.submit(noted("normal 1"), done("normal 1"));
    m_queue.submit(noted("background 2"), done("background 2"), false, Priority::Background);
    m_queue.submit(noted("normal 2", false), done("normal 2"));
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return started.load(); }, kPatienceMs));
    blocker->cancel();
    ASSERT_TRUE(heardAll(9));
    EXPECT_EQ(ran(), (std::vector<std::string>{"normal 1", "normal 2", "background 1", "background 2"}));
    EXPECT_EQ(m_heard,
              (std::vector<std::string>{"blocker done", "normal 1 posted", "normal 1 done", "normal 2 posted",
                                        "normal 2 done false", "background 1 posted", "background 1 done",
                                        "background 2 posted", "background 2 done"}));
    EXPECT_FALSE(m_elsewhere) << "what is handed back runs on the event loop's thread";
}

// A forgotten job hands nothing back: one still queued never starts, one running is asked to stop and what it
// posts after is dropped with its end.
TEST_F(AudioWorkQueueTest, AForgottenJobHandsNothingBack) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    const auto running = m_queue.submit(
        [&](AudioWorkQueue::Job& job) {
            held(started)(job);
            sawCancel = job.cancelled();
            job.post([this] { heard("running posted"); });
            return true;
        },
        done("running"));
    const auto queued = m_queue.submit(noted("queued"), done("queued"));
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return started.load(); }, kPatienceMs));
    m_queue.forget(queued);
    m_queue.forget(running);
    m_queue.forget(running);
    // Comes home after anything the two would have handed back.
    m_queue.submit(noted("after"), done("after"));
    ASSERT_TRUE(heardAll(2));
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(ran(), std::vector<std::string>{"after"});
    EXPECT_EQ(m_heard, (std::vector<std::string>{"after posted", "after done"}));
}

// A cancel stops what is queued before it starts, but a job that runs when cancelled still runs (and sees the
// cancel); every end still comes home.
TEST_F(AudioWorkQueueTest, ACancelLeavesOutQueuedWorkButNotWorkThatRunsWhenCancelled) {
    std::atomic<bool> started{false};
    m_queue.submit(held(started), done("blocker"));
    m_queue.submit(noted("stored anyway"), done("stored anyway"), true);
    m_queue.submit(noted("left out"), done("left out"));
    m_queue.submit(noted("background stored anyway"), done("background stored anyway"), true,
                   Priority::Background);
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return started.load(); }, kPatienceMs));
    m_queue.cancelAll();
    ASSERT_TRUE(heardAll(6));
    EXPECT_EQ(ran(),
              (std::vector<std::string>{"stored anyway cancelled", "background stored anyway cancelled"}));
    EXPECT_EQ(m_heard, (std::vector<std::string>{"blocker done", "stored anyway posted", "stored anyway done",
                                                 "left out done false", "background stored anyway posted",
                                                 "background stored anyway done"}));
}

// The queue's end: what runs when cancelled still runs before the thread is joined, the rest does not, and
// nothing is handed back after.
TEST_F(AudioWorkQueueTest, AtItsEndTheQueueRunsOnlyWorkThatRunsWhenCancelledAndHandsNothingBack) {
    auto queue = std::make_unique<AudioWorkQueue>();
    std::atomic<bool> started{false};
    queue->submit(held(started), done("blocker"));
    queue->submit(noted("stored anyway"), done("stored anyway"), true);
    queue->submit(noted("left out"), done("left out"));
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return started.load(); }, kPatienceMs));
    queue.reset();
    EXPECT_EQ(ran(), std::vector<std::string>{"stored anyway cancelled"});
    // What it had posted went with it, so nothing can come: a short pump shows it.
    ProtocolClient::pump(50);
    EXPECT_TRUE(m_heard.empty());
}

} // namespace
