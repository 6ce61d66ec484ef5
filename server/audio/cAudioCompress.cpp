/*
 * Encodes audio files to WMA, with an intro and an extro file on request, decodes WMA into the
 * record format, and lengthens files with silence. CompressFile reads on the calling thread,
 * encodes the whole item there and shares its blocks with two PartEncoder threads; DeCompressFile
 * may read its source twice, first for the peak and then to write. Both report through events(),
 * whose progress call can set the cancel flag. Except in PadEnd, output goes to a temporary name
 * and takes the real one only when complete. The record format source is shared by all instances
 * under g_sourceMutex.
 */
#include "server/audio/cAudioCompress.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioInformation.h"
#include "platform/audio/AudioScanBufferForMaxLevel.h"
#include "platform/audio/SampleProcessor.h"
#include "platform/audio/SampleRateConverter.h"
#include "platform/audio/TempSibling.h"
#include "platform/audio/WMAFile.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/AudioCache.h"
#include "server/audio/AudioWorkSteps.h"
#include "server/audio/MultimediaAPI.h"
#include "server/general/krGeneral.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex g_sourceMutex;
cAudioCompress::FormatSource g_recordFormatSource;

// A name that a finished output may take: free, or an ordinary file that the rename replaces.
bool replaceable(const std::string& path) {
    // The error_code overloads keep a failed query from throwing. A folder under the name gives
    // false.
    std::error_code ec;
    return !std::filesystem::exists(path, ec) || std::filesystem::is_regular_file(path, ec);
}

bool renameInto(const std::string& temp, const std::string& path) {
    std::error_code ec;
    // This has to come first: after the rename the file being replaced is gone.
    AdoptReplacedFile(temp, path);
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

// Only a compression on the event loop's thread lets the loop run; one on a worker's has no loop to run.
void pumpEvents() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QCoreApplication::processEvents();
    }
}

// A percentage of a length that may be only an estimate (an MPEG stream without a length header): never
// outside 0..100.
int32_t percentOf(int64_t part, int64_t whole) {
    // 44100 of 132300 gives 33; 150 of an estimated 100 gives 150, limited to 100. A length of
    // zero or less gives 0 and is never divided by.
    return whole > 0 ? GeneralUtility.Limit(
                           roundEven(static_cast<double>(part) / static_cast<double>(whole) * 100), 0, 100)
                     : 0;
}

// Appends silence until the writer lasts seconds, in blocks of 8000 samples and a last, shorter block of
// whole frames.
void writeSilenceUntil(AudioFile& writer, double seconds) {
    const int32_t rate = writer.SampleRate();
    const int32_t channels = std::max(1, writer.Channels());
    std::vector<int16_t> silence(8000, 0);
    double ms = 0;
    writer.DurationMs(ms);
    // The writer's own duration is read again after each block, so audio it already holds counts
    // towards seconds.
    while (ms / 1000.0 < seconds) {
        const double now = ms / 1000.0;
        // A full block would overshoot. At 44100 Hz stereo 8000 samples last about 0.091 s; with
        // 0.05 s to go the last block has 2205 frames, which is 4410 samples.
        if (8000.0 / (static_cast<double>(rate) * channels) + now > seconds) {
            const int32_t frames = roundEven((seconds - now) * rate);
            // What is left rounds to no frame at all. Writing an empty block would not lengthen
            // the file, and the loop would not end.
            if (frames < 1) {
                break;
            }
            silence.assign(static_cast<size_t>(frames) * channels, 0);
        }
        writer.WriteSamples(silence);
        writer.DurationMs(ms);
    }
}

// One output in progress: its encoder, the temporary file it writes to, and the name that file
// takes at the end.
struct PartWriter {
    std::unique_ptr<WMAFile> file;
    std::string temp;
    std::string path;
};

using SharedBlock = std::shared_ptr<const std::vector<int16_t>>;

// Encodes one part file on a thread of its own from the blocks the compression hands it, so that the parts
// take no time beside the whole item's encoding. It raises nothing: every event stays on the caller's
// thread. The file is the caller's again once finish has returned.
class PartEncoder {
public:
    // The thread uses the file from here until finish has joined it, so the file must outlive the
    // encoder and nobody else may touch it meanwhile.
    explicit PartEncoder(WMAFile& file) : m_file(file), m_thread([this] { run(); }) {}
    // Without an earlier finish this drops what is queued; after one there is no thread left to
    // join.
    ~PartEncoder() { finish(true); }
    PartEncoder(const PartEncoder&) = delete;
    PartEncoder& operator=(const PartEncoder&) = delete;

    // Queues a block, waiting while a few are still queued (the memory stays bounded); false once a write
    // has failed.
    bool add(SharedBlock block) {
        std::unique_lock lock(m_mutex);
        // m_changed serves both directions, room for the caller and blocks for the thread, so
        // every wait tests its own condition. m_failed is part of this one because a failed thread
        // has ended and would never make room.
        m_changed.wait(lock, [this] { return m_failed || m_blocks.size() < kMaxQueued; });
        if (m_failed) {
            return false;
        }
        m_blocks.push_back(std::move(block));
        m_changed.notify_all();
        return true;
    }
    // Writes what is queued (drops it when abandoned) and ends the thread; true when every block was written.
    bool finish(bool abandon) {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_abandon = m_abandon || abandon;
            m_changed.notify_all();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // Read without the lock: the join has ended the only thread that writes it.
        return !m_failed;
    }

private:
    static constexpr size_t kMaxQueued = 8;

    void run() {
        while (true) {
            SharedBlock block;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_closing || !m_blocks.empty(); });
                // Closing alone does not end the thread: it goes on until the queue is empty,
                // unless the rest is abandoned.
                if (m_abandon || m_blocks.empty()) {
                    m_blocks.clear();
                    return;
                }
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
                m_changed.notify_all();
            }
            try {
                // The lock is not held while encoding, so the caller can queue further blocks in
                // the meantime.
                m_file.WriteSamples(*block);
            } catch (const std::exception&) {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_blocks.clear();
                m_changed.notify_all();
                return;
            }
        }
    }

    WMAFile& m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SharedBlock> m_blocks;
    bool m_closing = false;
    bool m_abandon = false;
    bool m_failed = false;
    // Last: the thread starts once everything it uses is made.
    std::thread m_thread;
};

} // namespace

void cAudioCompress::setRecordFormatSource(FormatSource source) {
    std::lock_guard lock(g_sourceMutex);
    g_recordFormatSource = std::move(source);
}

cAudioCompress::cAudioCompress()
    : m_converter(std::make_unique<SampleRateConverter>()), m_processor(std::make_unique<SampleProcessor>()) {
    m_processor->OptionA(0);
    m_processor->OptionB(0);
    m_processor->OptionC(0);
}

cAudioCompress::~cAudioCompress() = default;

// Without a listener the events go to one default object, so no caller has to test m_events.
cAudioCompressEvents& cAudioCompress::events() {
    static cAudioCompressEvents none;
    return m_events ? *m_events : none;
}

// A missing source or an occupied target name returns before CompressStarted, and so without
// CompressFinished. From CompressStarted on, failures and cancels run through the same closing
// steps down to CompressFinished. m_problem is emptied first, so it tells about this run only.
bool cAudioCompress::CompressFile(const std::string& strSrcFilename, const std::string& strDstFilename,
                                  int32_t iProfileNum, bool bWriteParts, double dIntro, double dExtro) {
    m_problem.clear();
    if (!FileUtility.FileExists(strSrcFilename)) {
        m_problem = "its audio file " + strSrcFilename + " does not exist";
        return false;
    }
    const std::string introPath = AudioCache::partFile(strDstFilename, AudioCache::Part::Intro);
    const std::string extroPath = AudioCache::partFile(strDstFilename, AudioCache::Part::Extro);
    for (const std::string& path : {strDstFilename, introPath, extroPath}) {
        // The names of the parts matter only when parts are written.
        if (!replaceable(path) && (bWriteParts || path == strDstFilename)) {
            m_problem = path + " is in the way, and is no file that can be replaced";
            return false;
        }
    }
    const std::string folder = FileUtility.FolderOf(strDstFilename, 0);
    if (!folder.empty() && !FileUtility.FolderExists(folder)) {
        FileUtility.CreateFolder(folder, 0);
    }
    events().CompressStarted();

    bool result = false;
    bool bCancel = false;
    AudioFile reader;
    std::vector<PartWriter> writers; // whole item, then intro and extro
    const auto makeWriter = [&](const std::string& path) {
        PartWriter w;
        w.path = path;
        w.temp = makeTempSibling(path);
        if (w.temp.empty()) {
            throw AudioError(aeCreateFailed, "Cannot make a temporary file beside " + path);
        }
        // The entry joins the list before Create, so that the last loop removes the temporary file
        // even when Create raises.
        writers.push_back(std::move(w));
        auto file = std::make_unique<WMAFile>();
        file->Profile(WMAPrxFile);
        file->ProfileNumber(iProfileNum);
        file->Create(writers.back().temp);
        writers.back().file = std::move(file);
    };

    bool setUp = false;
    try {
        makeWriter(strDstFilename);
        reader.Open(strSrcFilename, 0, afmRead);
        // The reader is asked for the rate and channels of the whole item's writer. The parts use
        // the same profile number, so one block serves all three writers.
        reader.SetOutputFormat(writers[0].file->SampleRate(), writers[0].file->Channels());
        if (bWriteParts) {
            makeWriter(introPath);
            makeWriter(extroPath);
        }
        setUp = true;
    } catch (const std::exception& e) {
        m_problem = e.what();
    }

    // The intro and extro are encoded on threads of their own while this thread encodes the whole item.
    std::vector<std::unique_ptr<PartEncoder>> parts;
    if (setUp && bWriteParts) {
        try {
            // All writers are made by now, and the encoders refer to the WMAFile objects, not to
            // the list's entries. If the second encoder cannot start, the first is ended below
            // with its queue dropped.
            parts.push_back(std::make_unique<PartEncoder>(*writers[1].file));
            parts.push_back(std::make_unique<PartEncoder>(*writers[2].file));
        } catch (const std::exception& e) {
            m_problem = e.what();
            setUp = false;
        }
    }
    if (setUp) {
        const double rate = std::max(1, reader.SampleRate());
        const int32_t channels = std::max(1, reader.Channels());
        const int32_t length = reader.LengthInFrames();
        int64_t pos = 0;
        bool failed = false;
        do {
            SharedBlock block;
            try {
                // The block is const and shared: the writers use the same samples without copying
                // them, and the last holder frees them.
                block = std::make_shared<const std::vector<int16_t>>(reader.ReadSamples(44100));
            } catch (const std::exception&) {
                break; // a read failure is the end of the data
            }
            if (block->empty()) {
                break;
            }
            try {
                if (bWriteParts) {
                    const double t = static_cast<double>(pos) / rate;
                    // t is where the block starts. With dIntro 30 and dExtro 200 the intro gets
                    // the blocks that start before 50 s and the extro those that start after 180
                    // s. In a short item the same block can go to both.
                    if ((dIntro + 20 > t && !parts[0]->add(block)) || (t > dExtro - 20 && !parts[1]->add(block))) {
                        failed = true;
                        break;
                    }
                }
                writers[0].file->WriteSamples(*block);
            } catch (const std::exception& e) {
                m_problem = e.what();
                failed = true;
                break;
            }
            // pos counts frames: 44100 stereo samples move it on by 22050.
            pos += roundEven(static_cast<double>(block->size()) / channels);
            pumpEvents();
            // The handler may set bCancel, which is tested once this block has been handed on and
            // written.
            events().CompressProgress(percentOf(pos, length), bCancel);
        } while (!bCancel);
        result = !failed && !bCancel;
        if (bCancel) {
            // An empty m_problem means that an add returned false; a write failure of the whole
            // item has left its own message.
            m_problem = "its compression was cancelled";
        } else if (failed && m_problem.empty()) {
            m_problem = "a part of it could not be written";
        }
    }
    // A failed or cancelled run drops what the parts still have queued.
    for (auto& part : parts) {
        // After a successful run this waits until the part has written its last blocks, and a
        // failure among them still makes the result false. It has to come before the files are
        // closed, because the threads use them until then.
        if (!part->finish(!result) && result) {
            m_problem = "a part of it could not be written";
            result = false;
        }
    }
    parts.clear();

    reader.Close();
    // Each open file is closed even when an earlier step failed, but only the first failure sets
    // the message.
    for (auto& w : writers) {
        if (w.file && w.file->IsOpen()) {
            try {
                w.file->Close();
            } catch (const std::exception& e) {
                if (result) {
                    m_problem = e.what();
                }
                result = false;
            }
        }
    }
    for (auto& w : writers) {
        // No file takes its name until all of them have been closed without an error. The first
        // rename that fails keeps the remaining ones from being tried.
        if (result && !renameInto(w.temp, w.path)) {
            std::error_code ec;
            // A clear of the cache deletes the unfinished files too.
            m_problem =
                std::filesystem::exists(w.temp, ec)
                    ? w.path + " could not take its name"
                    : "its unfinished cache file was removed while it was written (a clear of the cache)";
            result = false;
        }
    }
    // A renamed file no longer exists under its temporary name, so this removes only what was left
    // behind.
    for (auto& w : writers) {
        removeQuietly(w.temp);
    }
    events().CompressFinished();
    return result;
}

// eFileAudioPart 4 puts the clip before the audio and 1 puts it behind; -1 turns padding off. A
// missing or non-WMA source, or an occupied target name, returns before DeCompressStarted; later
// failures still reach DeCompressFinished.
bool cAudioCompress::DeCompressFile(const std::string& strSrcFilename, const std::string& strDstFilename,
                                    int32_t eFileAudioPart, double dRequiredLength) {
    if (!FileUtility.FileExists(strSrcFilename) || !replaceable(strDstFilename)) {
        return false;
    }
    bool pad = FileUtility.FileExists(NoAudioClip) && eFileAudioPart != -1;
    AudioInformation info;
    if (!info.IsWMAFile(strSrcFilename)) {
        return false;
    }
    // A clip that is no WAV file costs only the padding; the decompression goes on.
    if (pad && !info.IsWAVFile(NoAudioClip)) {
        pad = false;
    }
    events().DeCompressStarted();

    bool result = false;
    bool bCancel = false;
    WMAFile reader;
    AudioFile writer;
    std::string temp;
    double dur = 0;
    double required = dRequiredLength;
    bool convert = false;
    try {
        reader.Profile(WMAPrxFile);
        reader.Open(strSrcFilename);
        std::shared_ptr<AudioFormat> record;
        {
            std::lock_guard lock(g_sourceMutex);
            if (g_recordFormatSource) {
                // The source runs with g_sourceMutex held, so it must not call
                // setRecordFormatSource: the mutex is not recursive and the thread would block
                // itself.
                record = g_recordFormatSource();
            }
        }
        if (!record) {
            throw AudioError(aeInvalidCall, "No record format");
        }
        // The record format reaches the writer through a small WAV file without audio. It is
        // deleted as soon as the writer has read it, or has failed to.
        const std::string templateName = makeTempSibling(strDstFilename);
        if (templateName.empty() ||
            !CreateAudioFile(templateName, record->SampleRate(), static_cast<int16_t>(record->Channels()),
                             static_cast<int16_t>(record->FormatTag()))) {
            removeQuietly(templateName);
            throw AudioError(aeCreateFailed, "No record format file");
        }
        try {
            writer.SetFormatFromWAVFile(templateName);
        } catch (...) {
            removeQuietly(templateName);
            throw;
        }
        removeQuietly(templateName);
        double ms = 0;
        reader.DurationMs(ms);
        dur = ms / 1000.0;
        // 0 asks for no particular length, and audio longer than asked is not cut. In both cases
        // required becomes the audio's own length, which leaves nothing to pad.
        if (required == 0 || dur > required) {
            required = dur;
        }
        convert = reader.SampleRate() != 44100 || reader.Channels() != 2;
        // The writer takes the blocks in the format they are written in: converted ones at 44100 Hz stereo.
        if (convert) {
            writer.SetOutputFormat(44100, 2);
        } else {
            writer.SetOutputFormat(reader.SampleRate(), reader.Channels());
        }
        temp = makeTempSibling(strDstFilename);
        if (temp.empty()) {
            throw AudioError(aeCreateFailed, "Cannot make a temporary file beside " + strDstFilename);
        }
        writer.Create(temp, aftcDefault);
        result = true;
    } catch (const std::exception&) {
        result = false;
    }

    if (result) {
        bool failed = false;
        m_processor->Channels(writer.Channels());
        m_processor->SampleRate(writer.SampleRate());
        double gain = 0;
        // The gain must be known before the first sample is written, so the file is first read
        // through for its peak.
        if (Normalise) {
            // Two seconds of the writer's audio at most per read.
            const int64_t room = static_cast<int64_t>(writer.SampleRate()) * writer.Channels() * 2;
            const int32_t readerChannels = std::max(1, reader.Channels());
            int32_t width = 1;
            reader.FrameWidth(width);
            width = std::max(1, width);
            float peak = 0;
            try {
                int32_t spare = 0;
                reader.Seek(0, 3, spare);
                int64_t pos = 0;
                while (pos < reader.LengthInFrames()) {
                    int64_t n = reader.BlockFrames();
                    n = std::min<int64_t>(n, reader.LengthInFrames() - pos);
                    n = std::min<int64_t>(n, room / readerChannels);
                    // A step of no frames would leave pos where it is and never end the loop.
                    if (n < 1) {
                        break;
                    }
                    const auto samples = reader.ReadSamples(static_cast<int32_t>(n));
                    if (samples.size() < 2) {
                        break;
                    }
                    pos += roundEven(static_cast<double>(samples.size()) / width);
                    int32_t r1 = 0, r2 = 0;
                    peak = std::max(peak, AudioScanBufferForMaxLevel(
                                              samples.data(), static_cast<int32_t>(2 * samples.size()),
                                              static_cast<int16_t>(readerChannels), r1, r2, 24));
                }
                // The audio itself is read from its start again.
                reader.Seek(0, 3, spare);
            } catch (const std::exception&) {
                failed = true;
            }
            // A NormalisePercent of 90 and a peak of 50 give a gain of 180. Pure silence has no
            // peak to divide by and gets 0.
            gain = peak > 0 ? NormalisePercent / peak * 100.0 : 0.0;
        }

        // The audio's share of the progress. 30 s of audio with 40 s required gives 75: a clip in
        // front reports 0 to 25 and the audio 25 to 100; a clip behind leaves the audio 0 to 75
        // and reports the rest.
        const int32_t share = required > 0 ? roundEven(dur / required * 100) : 100;
        int32_t base = 0;
        bool readFailed = false;
        if (!failed && pad && eFileAudioPart == 4) {
            // The clip goes to the writer without the gain, which is applied to the decoded audio
            // only. A failure to write it ends the run in the same way as a cancel.
            if (AppendNoAudioClip(&writer, required - dur, 0, 100 - share)) {
                base = 100 - share;
            } else {
                bCancel = true;
            }
        }
        if (!failed && !bCancel) {
            try {
                if (convert) {
                    int32_t spare = 0;
                    m_converter->SetSourceFormat(reader.SampleRate(), reader.Channels());
                    m_converter->SetTargetFormat(44100, 2, 16);
                    m_converter->Start(1, spare);
                }
            } catch (const std::exception&) {
                failed = true;
            }
        }
        if (!failed && !bCancel) {
            const int32_t channels = std::max(1, reader.Channels());
            const int32_t length = reader.LengthInFrames();
            int64_t pos = 0;
            do {
                std::vector<int16_t> block;
                try {
                    block = reader.ReadSamples(44100);
                } catch (const std::exception&) {
                    // A read failure ends the audio but does not make the result false: what was
                    // decoded is kept, without a clip behind it.
                    readFailed = true;
                    break;
                }
                if (block.empty()) {
                    break;
                }
                pos += roundEven(static_cast<double>(block.size()) / channels);
                try {
                    if (convert) {
                        // The gain is applied after the conversion, here and for the flushed rest
                        // below, so that both parts end up at the same level.
                        block = SampleRateConverter::toSamples(m_converter->Convert(block));
                    }
                    if (Normalise) {
                        m_processor->ApplyGain(block, gain);
                    }
                    writer.WriteSamples(block);
                } catch (const std::exception&) {
                    failed = true;
                    break;
                }
                const int32_t iPrg = GeneralUtility.Limit(
                    length > 0 ? roundEven(static_cast<double>(pos) / length * share + base) : base, 0, 100);
                events().DeCompressProgress(iPrg, bCancel);
            } while (!bCancel);
            // The converter may hold samples back until Flush; without this step the end of the
            // audio could be missing.
            if (convert && !failed && !bCancel) {
                try {
                    auto rest = SampleRateConverter::toSamples(m_converter->Flush());
                    if (Normalise) {
                        m_processor->ApplyGain(rest, gain);
                    }
                    writer.WriteSamples(rest);
                } catch (const std::exception&) {
                    failed = true;
                }
            }
        }
        if (!failed && !bCancel && !readFailed && pad && eFileAudioPart == 1) {
            if (!AppendNoAudioClip(&writer, required - dur, base + share, 100 - (base + share))) {
                bCancel = true;
            }
        }
        result = !failed && !bCancel;
    }

    reader.Close();
    // The writer is closed before the rename, and a failure to close counts, so the target keeps
    // its old content.
    try {
        writer.Close();
    } catch (const std::exception&) {
        result = false;
    }
    if (result && !renameInto(temp, strDstFilename)) {
        result = false;
    }
    removeQuietly(temp);
    events().DeCompressFinished();
    return result;
}

bool cAudioCompress::AppendNoAudioClip(AudioFile* writer, double seconds, int32_t progressStart,
                                       int32_t progressSpan) {
    if (!writer || !writer->IsOpen()) {
        return false;
    }
    // Nothing to add counts as success. It also keeps zero out of the division by seconds in the
    // progress below.
    if (seconds <= 0) {
        return true;
    }
    AudioFile clip;
    try {
        clip.Open(NoAudioClip, 0, afmRead);
        clip.SetOutputFormat(writer->SampleRate(), writer->Channels());
    } catch (const std::exception&) {
        clip.Close();
        return false;
    }
    const double rate = std::max(1, clip.SampleRate());
    const int32_t channels = std::max(1, clip.Channels());
    int64_t written = 0;
    bool bCancel = false;
    while (!(written / rate > seconds) && !bCancel) {
        std::vector<int16_t> block;
        try {
            block = clip.ReadSamples(44100);
            // The clip is at its end and starts again. If it still gives nothing it holds no
            // audio, and the test below ends the loop.
            if (block.empty()) {
                int32_t spare = 0;
                clip.Seek(0, 3, spare);
                block = clip.ReadSamples(44100);
            }
        } catch (const std::exception&) {
            break;
        }
        if (block.empty()) {
            break;
        }
        written += roundEven(static_cast<double>(block.size()) / channels);
        try {
            writer->WriteSamples(block);
        } catch (const std::exception&) {
            clip.Close();
            return false;
        }
        // With a start of 75 and a span of 25, 5 of 10 s give 12.5, rounded to the even 12, so 87
        // is reported. The last block may run past seconds, hence the limit.
        const int32_t iPrg =
            GeneralUtility.Limit(progressStart + roundEven(written / rate / seconds * progressSpan), 0, 100);
        events().DeCompressProgress(iPrg, bCancel);
    }
    clip.Close();
    return !bCancel;
}

// Puts silence in front of the audio until the file lasts dRequiredLength. The stored samples are
// copied where that is possible; otherwise the audio is read and written again as 16-bit samples.
// Failures are not reported.
void cAudioCompress::PadStart(const std::string& strFilename, double dRequiredLength) {
    const std::string temp = GetTempFile(FileUtility.FolderOf(strFilename, 0), "TMP");
    if (temp.empty()) {
        return;
    }
    // A PCM WAV file keeps its samples as they are stored (24 bits stay 24); anything else goes through 16.
    try {
        AudioFile probe;
        probe.Open(strFilename, 0, afmRead);
        double ms = 0;
        probe.DurationMs(ms);
        const double lead = dRequiredLength - ms / 1000.0;
        // 10 s asked of a 7.5 s file at 48000 Hz gives 120000 frames; a file that is long enough
        // gives 0.
        const int64_t frames = lead > 0 ? roundEven(lead * probe.SampleRate()) : 0;
        probe.Close();
        // False leads on to the samples' way below. After true the work ends here even if the
        // rename fails; the temporary file is then removed.
        if (AudioFile::WriteSilenceThenStored(strFilename, temp, frames)) {
            if (!renameInto(temp, strFilename)) {
                removeQuietly(temp);
            }
            return;
        }
    } catch (const std::exception&) {
        // Not readable, or the stored copy could not be written: the samples' way below says which.
    }
    AudioFile reader;
    AudioFile writer;
    try {
        reader.Open(strFilename, 0, afmRead);
        // The padded file keeps the file's own rate and channels (and its WAV format when it is a WAV file).
        AudioInformation info;
        bool fromWav = false;
        if (info.IsWAVFile(strFilename)) {
            try {
                writer.SetFormatFromWAVFile(strFilename);
                fromWav = true;
            } catch (const AudioError&) {
            }
        }
        // Reached with false for a file that is not WAV and for a WAV file whose format the writer
        // did not take.
        if (!fromWav) {
            writer.SetPCMFormat(reader.SampleRate(), reader.Channels(), 16);
        }
        writer.SetOutputFormat(reader.SampleRate(), reader.Channels());
        writer.Create(temp, aftcWAV);
    } catch (const std::exception&) {
        reader.Close();
        removeQuietly(temp);
        return;
    }
    bool ok = true;
    try {
        double ms = 0;
        reader.DurationMs(ms);
        // The new file is still empty, so the length to reach is the lead alone. A negative lead
        // writes no silence, and the audio is simply copied.
        writeSilenceUntil(writer, dRequiredLength - ms / 1000.0);
        while (true) {
            const auto block = reader.ReadSamples(8000);
            if (block.empty()) {
                break;
            }
            writer.WriteSamples(block);
        }
    } catch (const AudioError& e) {
        // A read failure ends the copy; a write failure loses the padded file.
        ok = e.number() == aeReadFailed;
    } catch (const std::exception&) {
        ok = false;
    }
    reader.Close();
    try {
        writer.Close();
    } catch (const std::exception&) {
        ok = false;
    }
    // The original is replaced only when the copy and its Close went through; otherwise the
    // temporary file goes.
    if (!ok || !renameInto(temp, strFilename)) {
        removeQuietly(temp);
    }
}

void cAudioCompress::PadEnd(const std::string& strFilename, double dRequiredLength) {
    AudioFile f;
    try {
        f.Open(strFilename, 0, afmAppend);
        int32_t spare = 0;
        f.Seek(0, 2, spare);
        // The file's own audio counts here, so the full length is passed, not the difference as in
        // PadStart: a 7.5 s file with 10 s asked gets 2.5 s of silence, and a longer one gets
        // none.
        writeSilenceUntil(f, dRequiredLength);
        f.Close();
    } catch (const std::exception&) {
        // The file is replaced only by a complete Close; an unfinished append leaves it as it was.
    }
}
