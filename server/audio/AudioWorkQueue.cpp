/*
 * A worker thread takes jobs from two deques, the background one only while the other is empty,
 * and runs each with m_mutex released. Whatever a job reports, and then its result, travels back
 * as a queued Qt call on this object, so it arrives on the thread the queue belongs to. m_mutex
 * guards the deques, m_running and m_stop; m_forgotten has no lock and belongs to the receiving
 * thread alone.
 */
#include "server/audio/AudioWorkQueue.h"

#include <QMetaObject>

#include <utility>

void AudioWorkQueue::Job::post(std::function<void()> call) {
    // The queue outlives every post: its destructor joins the thread before Qt drops the posted calls.
    QMetaObject::invokeMethod(
        &m_queue,
        [job = shared_from_this(), call = std::move(call)] {
            if (!job->m_forgotten) {
                call();
            }
        },
        Qt::QueuedConnection);
}

AudioWorkQueue::AudioWorkQueue() : m_thread([this] { run(); }) {}

AudioWorkQueue::~AudioWorkQueue() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        for (auto* queue : {&m_queued, &m_background}) {
            for (const auto& job : *queue) {
                job->cancel();
            }
            // Jobs that run when cancelled stay in the deques, and run() empties both before it
            // returns, so the join below waits for them too.
            std::erase_if(*queue, [](const auto& job) { return !job->m_runsWhenCancelled; });
        }
        if (m_running) {
            m_running->cancel();
        }
    }
    m_wake.notify_all();
    m_thread.join();
}

std::shared_ptr<AudioWorkQueue::Job> AudioWorkQueue::submit(Work work, std::function<void(bool)> done,
                                                            bool runsWhenCancelled, Priority priority) {
    auto job = std::make_shared<Job>(*this, Key());
    // The fields are set before the push, because the worker may take the job the moment it is
    // queued.
    job->m_work = std::move(work);
    job->m_done = std::move(done);
    job->m_runsWhenCancelled = runsWhenCancelled;
    {
        const std::lock_guard lock(m_mutex);
        (priority == Priority::Background ? m_background : m_queued).push_back(job);
    }
    m_wake.notify_all();
    return job;
}

void AudioWorkQueue::forget(const std::shared_ptr<Job>& job) {
    if (!job || job->m_forgotten) {
        return;
    }
    job->cancel();
    job->m_forgotten = true;
    job->m_done = nullptr;
}

void AudioWorkQueue::cancelAll() {
    const std::lock_guard lock(m_mutex);
    for (const auto* queue : {&m_queued, &m_background}) {
        for (const auto& job : *queue) {
            job->cancel();
        }
    }
    if (m_running) {
        m_running->cancel();
    }
}

void AudioWorkQueue::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_queued.empty() || !m_background.empty(); });
        // Still empty here means that the wait ended through m_stop with nothing left in either
        // deque; a stop alone does not end the thread.
        auto& queue = m_queued.empty() ? m_background : m_queued;
        if (queue.empty()) {
            return;
        }
        std::shared_ptr<Job> job = std::move(queue.front());
        queue.pop_front();
        m_running = job;
        lock.unlock();
        bool result = false;
        // A job cancelled while it waited starts nothing, unless it runs when cancelled.
        if (!job->cancelled() || job->m_runsWhenCancelled) {
            try {
                result = job->m_work(*job);
            } catch (...) {
                result = false;
            }
        }
        // Frees what the work captured while still on the worker, before the end is posted.
        job->m_work = nullptr;
        // The end comes after everything the work posted, on the event loop's thread.
        QMetaObject::invokeMethod(
            this,
            [this, job, result] {
                if (!job->m_forgotten && job->m_done) {
                    // Whatever the end holds goes with it.
                    const auto done = std::move(job->m_done);
                    job->m_done = nullptr;
                    done(result);
                }
            },
            Qt::QueuedConnection);
        lock.lock();
        m_running.reset();
    }
}
