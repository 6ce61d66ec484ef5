#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs long audio work (a compression into the cache, an upload's conversion) on a thread of its own, one
// piece after the other in the order given, so the event loop never waits for it and nothing the work holds
// can change under it. What a piece reports, and its end, are handed back on the event loop's thread.
class AudioWorkQueue : public QObject {
    // Only the queue makes jobs.
    struct Key {
        explicit Key() = default;
    };

public:
    // One piece of work, shared by the two threads.
    class Job : public std::enable_shared_from_this<Job> {
    public:
        Job(AudioWorkQueue& queue, Key) : m_queue(queue) {}
        // Asked by the work between its steps: it stops at the next one.
        bool cancelled() const { return m_cancelled.load(); }
        void cancel() { m_cancelled = true; }
        // From the work's thread: runs `call` on the event loop's thread, in the order posted, unless the
        // job has been forgotten by then.
        void post(std::function<void()> call);

    private:
        friend class AudioWorkQueue;

        AudioWorkQueue& m_queue;
        std::atomic<bool> m_cancelled{false};
        // Set on the event loop's thread only: nothing of the job is called any more.
        bool m_forgotten = false;
        bool m_runsWhenCancelled = false;
        std::function<bool(Job&)> m_work;
        std::function<void(bool)> m_done;
    };
    using Work = std::function<bool(Job& job)>;

    AudioWorkQueue();
    // Cancels what is queued and running and waits for the thread, which still runs the queued jobs that run
    // when cancelled; nothing is handed back after.
    ~AudioWorkQueue() override;
    AudioWorkQueue(const AudioWorkQueue&) = delete;
    AudioWorkQueue& operator=(const AudioWorkQueue&) = delete;

    // Work nobody waits for (an upload's caching) gives way: it is taken only when no other work waits.
    enum class Priority { Normal, Background };
    // `work` runs on the queue's thread and touches only what it was given; `done` runs on the event loop's
    // thread with its result, after everything the work posted. A job cancelled before its turn starts
    // nothing, unless it runs when cancelled: it then does what cannot be put off (an upload received whole
    // is stored) and leaves out what asks cancelled().
    std::shared_ptr<Job> submit(Work work, std::function<void(bool result)> done,
                                bool runsWhenCancelled = false, Priority priority = Priority::Normal);
    // Cancels the job and drops whatever it would still hand back.
    void forget(const std::shared_ptr<Job>& job);
    // Cancels every job queued or running.
    void cancelAll();

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queued;
    std::deque<std::shared_ptr<Job>> m_background;
    std::shared_ptr<Job> m_running;
    bool m_stop = false;
    // Last: the thread starts once everything it uses is made.
    std::thread m_thread;
};
