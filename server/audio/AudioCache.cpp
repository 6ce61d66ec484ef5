/*
 * Keeps compressed copies of audio items in a folder: each source yields a whole file, an intro
 * and an extro, plus a small text file with the points they were cut at. Nothing is remembered in
 * memory about which copies are valid; that is judged from the disk, by write times equal to the
 * source's and by the points text. A request is first frozen into a Making, then compressed in a
 * job of the work queue, which looks again whether the work is still needed. Progress travels back
 * through the job to the event loop's thread, where a listener may answer with a cancel.
 */
#include "server/audio/AudioCache.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/TempSibling.h"
#include "platform/playout/HDItem.h"
#include "platform/utility/cFileUtility.h"
#include "server/audio/MultimediaAPI.h"
#include "server/audio/cAudioCompress.h"
#include "server/general/krGeneral.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>

namespace {

// The currency check, the time stamping and the removal all walk this list, so a part missing here
// would be neither checked nor deleted.
constexpr AudioCache::Part kParts[] = {AudioCache::Part::Whole, AudioCache::Part::Intro,
                                       AudioCache::Part::Extro};

constexpr const char* kIntroSuffix = "_intro";
constexpr const char* kExtroSuffix = "_extro";
// The intro and extro points the parts were cut at live beside them, under this extension.
constexpr const char* kPointsExtension = ".points";
// The extension GetTempFile gives the files uploads arrive in.
constexpr const char* kUploadExtension = "TMP";
constexpr const char* kDoneTrace = "AudioCache::CacheDone";
constexpr const char* kEventTrace = "AudioCache::CompressorEvent";

using StopFlag = std::shared_ptr<std::atomic<bool>>;
using Progress = std::function<void(const std::shared_ptr<AudioWorkQueue::Job>&, int32_t)>;

// False also when there was no such file, since the standard remove reports only a real deletion.
// The error code form keeps a failure from throwing.
bool removeFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec) && !ec;
}

FileTime writeTimeOf(const std::string& path) {
    tyFileTimes times;
    FileUtility.GetFileTimes(path, times);
    return times.Write;
}

// The points an item's parts were cut at, as the file beside them holds them.
std::string pointsText(const HDItem& item) {
    // Nine significant digits tell any two float values apart, and two such numbers with the
    // labels stay below 64 characters. Intro 2.5 and extro 180 give "intro=2.5 extro=180" and a
    // line feed.
    char text[64];
    std::snprintf(text, sizeof text, "intro=%.9g extro=%.9g\n", static_cast<double>(item.Intro),
                  static_cast<double>(item.Extro));
    return text;
}

// Every one of the three files with the source's write time, cut at the points given: a missing or older
// part, or other points, is stale.
bool filesCurrent(const std::string& source, const std::string& wholeFile, const std::string& points) {
    const FileTime time = writeTimeOf(source);
    // A time of 0 cannot prove anything: without this test a source and parts that all read 0
    // would count as equal and so as current.
    if (time == 0) {
        return false;
    }
    for (const AudioCache::Part part : kParts) {
        if (writeTimeOf(AudioCache::partFile(wholeFile, part)) != time) {
            return false;
        }
    }
    // The comparison is of the exact text, so a change in the format of pointsText makes existing
    // entries stale. A points file that cannot be opened leaves the stream failed, which counts as
    // stale too.
    std::ifstream in(AudioCache::pointsFile(wholeFile), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in && text.str() == points;
}

// Writes beside the target and renames over it, so a reader finds the old text or the complete new
// one. A failure is not reported: as long as the points file is missing or holds other points, the
// entry stays stale and is compressed again on the next request.
void writePoints(const std::string& path, const std::string& points) {
    const std::string temp = makeTempSibling(path);
    if (temp.empty()) {
        return;
    }
    bool written = false;
    {
        // The inner block closes the stream before the rename; the flush comes first because its
        // result decides whether the text may replace the old file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << points;
        written = static_cast<bool>(out.flush());
    }
    std::error_code ec;
    if (written) {
        AdoptReplacedFile(temp, path);
        std::filesystem::rename(temp, path, ec);
    }
    if (!written || ec) {
        removeFile(temp);
    }
}

// The compressor's events while it runs on the work queue's thread: each percent that changes is handed to
// the event loop's thread. It stops with its job, or on its own flag (a cancel of the channel's compressor
// stops the compression, not the upload it belongs to).
class QueuedCompressEvents : public cAudioCompressEvents {
public:
    QueuedCompressEvents(AudioWorkQueue::Job& job, StopFlag stop, Progress progress,
                         std::function<void()> started, std::function<void()> finished)
        : m_job(job), m_stop(std::move(stop)), m_progress(std::move(progress)), m_started(std::move(started)),
          m_finished(std::move(finished)) {}
    void CompressStarted() override {
        if (m_started) {
            m_job.post(m_started);
        }
    }
    void CompressProgress(int32_t iPrg, bool& bCancel) override {
        if (m_progress && iPrg != m_last) {
            m_last = iPrg;
            // The posted call may run after this object is gone, so it carries its own copy of the
            // callback and a shared pointer that keeps the job alive.
            m_job.post(
                [progress = m_progress, job = m_job.shared_from_this(), iPrg] { progress(job, iPrg); });
        }
        // A cancel takes effect only here, at the compressor's next progress call, and also when
        // the percent has not changed.
        bCancel = m_job.cancelled() || (m_stop && m_stop->load());
    }
    void CompressFinished() override {
        if (m_finished) {
            m_job.post(m_finished);
        }
    }

private:
    AudioWorkQueue::Job& m_job;
    StopFlag m_stop;
    Progress m_progress;
    std::function<void()> m_started;
    std::function<void()> m_finished;
    // Starts below any percent, so that a first report of 0 is passed on.
    int32_t m_last = -1;
};

// Compresses unless the job before made the cache current meanwhile.
bool compressIntoCache(const AudioCache::Making& work, cAudioCompress& compressor,
                       cAudioCompressEvents& events) {
    // On this path the compressor is not touched, so a listener hears neither a start nor a
    // finish.
    if (filesCurrent(work.source, work.file, work.points)) {
        return true;
    }
    // The times of the audio that is compressed: audio replaced meanwhile must leave the result stale.
    tyFileTimes times;
    FileUtility.GetFileTimes(work.source, times);
    // The sink belongs to the running job and ends with it; the previous one is put back so the
    // compressor does not keep a pointer to a dead object.
    cAudioCompressEvents* previous = compressor.eventSink();
    compressor.setEvents(&events);
    const bool ok =
        compressor.CompressFile(work.source, work.file, work.profile, true, work.intro, work.extro);
    compressor.setEvents(previous);
    if (ok) {
        bool set = false;
        // The stamp is what filesCurrent compares later. The outcome in set is not looked at: a
        // part whose time could not be set differs from the source and is simply stale. The points
        // follow last, after all parts are in place.
        for (const AudioCache::Part part : kParts) {
            FileUtility.SetFileTimes(AudioCache::partFile(work.file, part), times, set);
        }
        writePoints(AudioCache::pointsFile(work.file), work.points);
    }
    return ok;
}

bool endsWith(const std::string& name, const std::string& end) {
    // The name must be longer than the ending: "a.wma" matches ".wma", a bare ".wma" does not.
    return name.size() > end.size() && name.compare(name.size() - end.size(), std::string::npos, end) == 0;
}

// A part or a points file under its own name.
bool isFinishedName(const std::string& name, const std::string& extension) {
    return endsWith(name, extension) || endsWith(name, kPointsExtension);
}

} // namespace

// The place is asked for anew on each use, so a changed folder or format applies from the next
// call on. The queue is held by reference and must outlive the cache.
AudioCache::AudioCache(AudioWorkQueue& work, std::function<Place()> place)
    : m_work(work), m_place(std::move(place)) {}

std::string AudioCache::extension(const AudioFormat* format) {
    const std::string ext = GetAudioFormatExtension(format ? format->FormatType() : 0);
    // The compressor writes WMA whatever the format says.
    return "." + (ext.empty() ? std::string("wma") : ext);
}

// The suffix goes before the extension: "jingle.wma" becomes "jingle_intro.wma" for the intro.
std::string AudioCache::partFile(const std::string& wholeFile, Part part) {
    if (part == Part::Whole) {
        return wholeFile;
    }
    return FileUtility.PathWithoutExtension(wholeFile) + (part == Part::Intro ? kIntroSuffix : kExtroSuffix) +
           "." + FileUtility.FileExtension(wholeFile);
}

// The format's extension is dropped, so "jingle.wma" has its points in "jingle.points".
std::string AudioCache::pointsFile(const std::string& wholeFile) {
    return FileUtility.PathWithoutExtension(wholeFile) + kPointsExtension;
}

// Numbers other than 1 and 4 fall back to the whole file instead of failing.
AudioCache::Part AudioCache::partNumbered(int32_t number) {
    return number == 1 ? Part::Intro : number == 4 ? Part::Extro : Part::Whole;
}

std::string AudioCache::file(const std::string& audioFile, Part part) const {
    const Place place = m_place();
    return partFile(place.folder + "/" + FileUtility.FileTitleOf(audioFile) + extension(place.format.get()),
                    part);
}

std::string AudioCache::uploadFile() const {
    return GetTempFile(m_place().folder, kUploadExtension);
}

bool AudioCache::isCurrent(const HDItem& item) const {
    return filesCurrent(item.AudioFileName, file(item.AudioFileName), pointsText(item));
}

// Copies all that the job needs, so the worker reads neither the item nor the current place.
// Without a format, profile 2 is used.
AudioCache::Making AudioCache::making(const HDItem& item) const {
    const auto format = m_place().format;
    return Making{.source = item.AudioFileName,
                  .file = file(item.AudioFileName),
                  .points = pointsText(item),
                  .profile = format ? format->WMAProfileNumber() : 2,
                  .intro = item.Intro,
                  .extro = item.Extro};
}

bool AudioCache::remove(const std::string& audioFile) const {
    return removeFiles(file(audioFile));
}

// Goes on after a failure so that the rest is still deleted. True means that all three parts
// existed and were removed; the points file does not count.
bool AudioCache::removeFiles(const std::string& wholeFile) {
    bool all = true;
    for (const Part part : kParts) {
        if (!removeFile(partFile(wholeFile, part))) {
            all = false;
        }
    }
    removeFile(pointsFile(wholeFile));
    return all;
}

// Compresses at once, inside a job the caller already runs, and reports no events. Only the job's
// cancel or the stop flag can end it early.
bool AudioCache::make(const Making& making, cAudioCompress& compressor, AudioWorkQueue::Job& job,
                      const std::shared_ptr<std::atomic<bool>>& stop) {
    QueuedCompressEvents events(job, stop, nullptr, nullptr, nullptr);
    return compressIntoCache(making, compressor, events);
}

std::shared_ptr<AudioWorkQueue::Job> AudioCache::makeLater(const HDItem& item, cAudioCompress& compressor,
                                                           Listener listener,
                                                           std::function<void(bool)> done) {
    return submit(item, compressor, std::move(listener), nullptr, std::move(done));
}

// The part is opened within the same job, right after compressing. An open descriptor keeps
// reading the same file even if a later job replaces or deletes the name. The job's result becomes
// whether the opening worked, and done is handed the handle either way, so it has to test it.
std::shared_ptr<AudioWorkQueue::Job> AudioCache::prepareLater(const HDItem& item, Part part,
                                                              cAudioCompress& compressor, Listener listener,
                                                              std::function<void(FileHandle)> done) {
    auto opened = std::make_shared<FileHandle>();
    const std::string path = partFile(file(item.AudioFileName), part);
    return submit(
        item, compressor, std::move(listener),
        [opened, path](bool ok) {
            if (ok) {
                *opened = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            }
            return opened->get() >= 0;
        },
        [opened, done = std::move(done)](bool) { done(std::move(*opened)); });
}

// Opens whatever lies there without asking whether it is current; that is for isCurrent to tell.
FileHandle AudioCache::open(const HDItem& item, Part part) const {
    return FileHandle(::open(partFile(file(item.AudioFileName), part).c_str(), O_RDONLY | O_CLOEXEC));
}

// Common path of makeLater and prepareLater. The compressor is captured by reference and the owner
// as a plain pointer, so both must live until the job and its posted events are through. The
// optional then runs in the job and its answer replaces the compression's result.
std::shared_ptr<AudioWorkQueue::Job> AudioCache::submit(const HDItem& item, cAudioCompress& compressor,
                                                        Listener listener, std::function<bool(bool)> then,
                                                        std::function<void(bool)> done) {
    const Making work = making(item);
    Progress progress;
    std::function<void()> started;
    std::function<void()> finished;
    // An owner takes precedence over a progress function, and only an owner hears the start and
    // the finish.
    if (cAudioCompressEvents* owner = listener.owner) {
        progress = [this, owner](const std::shared_ptr<AudioWorkQueue::Job>& job, int32_t iPrg) {
            forwardToOwner([owner, job, iPrg] {
                bool cancel = false;
                owner->CompressProgress(iPrg, cancel);
                // The owner answers on the event loop's thread while the compression runs on; the
                // cancel set on the job is picked up at the next progress call.
                if (cancel) {
                    job->cancel();
                }
            });
        };
        started = [this, owner] { forwardToOwner([owner] { owner->CompressStarted(); }); };
        finished = [this, owner] { forwardToOwner([owner] { owner->CompressFinished(); }); };
    } else if (listener.progress) {
        progress = [heard = std::move(listener.progress)](const std::shared_ptr<AudioWorkQueue::Job>&,
                                                          int32_t iPrg) { heard(iPrg); };
    }
    return m_work.submit(
        [work, &compressor, stop = std::move(listener.stop), progress, started, finished,
         then = std::move(then)](AudioWorkQueue::Job& job) {
            QueuedCompressEvents events(job, stop, progress, started, finished);
            const bool ok = compressIntoCache(work, compressor, events);
            return then ? then(ok) : ok;
        },
        [done = std::move(done)](bool ok) { guardedCall(kDoneTrace, [&] { done(ok); }); });
}

// The callback writes into locals of this call, which holds because the call does not return
// before done is set. Only that callback ends the loop, so it must arrive for a failed or
// cancelled job as well.
bool AudioCache::makeWaiting(const HDItem& item, cAudioCompress& compressor, Listener listener) {
    bool done = false;
    bool ok = false;
    makeLater(item, compressor, std::move(listener), [&](bool result) {
        ok = result;
        done = true;
    });
    // The caller (the operator's pre-seed) waits here while the event loop runs on: clients are served
    // meanwhile, and a download of any item is compressed after this one.
    ++m_waits;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    --m_waits;
    return ok;
}

// Runs the owner's events one at a time and in order. If the handler for 10 percent lets the event
// loop run and 11 arrives, that call only queues it and returns; the outer loop delivers it once
// the handler is done. There is no lock, so all calls must come on one thread.
void AudioCache::forwardToOwner(std::function<void()> call) {
    m_forwarded.push_back(std::move(call));
    if (m_forwarding) {
        return;
    }
    m_forwarding = true;
    while (!m_forwarded.empty()) {
        // Taken out of the queue before it runs, since the call may append further entries.
        const auto next = std::move(m_forwarded.front());
        m_forwarded.pop_front();
        guardedCall(kEventTrace, next);
    }
    m_forwarding = false;
}

// Accepts finished files, temporary siblings that were to become one, and uploads.
bool AudioCache::isCacheName(const std::string& fileName, const AudioFormat* format) {
    const std::string ext = extension(format);
    std::string final;
    return isFinishedName(fileName, ext) ||
           (isTempSiblingName(fileName, &final) && isFinishedName(final, ext)) ||
           IsTempFileName(fileName, kUploadExtension);
}

// Names only what an interrupted write or upload can leave behind; a finished part or points file
// is not among them.
bool AudioCache::isLeftoverName(const std::string& fileName, const AudioFormat* format) {
    std::string final;
    return IsTempFileName(fileName, kUploadExtension) ||
           (isTempSiblingName(fileName, &final) && isCacheName(final, format));
}
