// The channel's audio cache and its handlers of its data channel's and compressor's events.
#include "server/protocol/cNetServerCmdChannel.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/TempSibling.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/AudioUploadCheck.h"
#include "server/audio/MultimediaAPI.h"
#include "server/audio/cCopyAudioFileNCT.h"
#include "server/general/krGeneral.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/frmSocket.h"
#include "server/settings/cHUBServerSettings.h"

#include <QCoreApplication>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char* const kClass = "cNetServerCmdChannel::";

bool removeFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec) && !ec;
}

FileTime writeTimeOf(const std::string& path) {
    tyFileTimes times;
    FileUtility.GetFileTimes(path, times);
    return times.Write;
}

// What a compression into the cache works with, as values: it runs on the work queue's thread.
struct CacheWork {
    std::string source;
    std::string base;
    std::string ext;
    std::string points;
    int32_t profile = 2;
    double intro = 0;
    double extro = 0;
};

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The compressor's events while it runs on the work queue's thread: each percent that changes is handed to
// the event loop's thread. It stops with its job, or on its own flag (a cancel of the channel's compressor
// stops the compression, not the upload it belongs to).
class QueuedCompressEvents : public cAudioCompressEvents {
public:
    using Progress = std::function<void(const std::shared_ptr<AudioWorkQueue::Job>&, int32_t)>;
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
            m_job.post(
                [progress = m_progress, job = m_job.shared_from_this(), iPrg] { progress(job, iPrg); });
        }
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
    int32_t m_last = -1;
};

// Every one of the three files with the source's write time, cut at the points given: a missing or older
// part, or other points, is stale.
bool cacheFilesCurrent(const std::string& source, const std::string& base, const std::string& ext,
                       const std::string& points, const char* pointsExtension) {
    const FileTime time = writeTimeOf(source);
    if (time == 0) {
        return false;
    }
    for (const char* part : {"", "_intro", "_extro"}) {
        if (writeTimeOf(base + part + ext) != time) {
            return false;
        }
    }
    std::ifstream in(base + pointsExtension, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in && text.str() == points;
}

void writeCutPoints(const std::string& path, const std::string& points) {
    const std::string temp = makeTempSibling(path);
    if (temp.empty()) {
        return;
    }
    bool written = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << points;
        written = static_cast<bool>(out.flush());
    }
    std::error_code ec;
    if (written) {
        adoptReplacedMode(temp, path);
        std::filesystem::rename(temp, path, ec);
    }
    if (!written || ec) {
        removeFile(temp);
    }
}

void removeCacheFiles(const std::string& base, const std::string& ext, const char* pointsExtension) {
    for (const char* part : {"", "_intro", "_extro"}) {
        removeFile(base + part + ext);
    }
    removeFile(base + pointsExtension);
}

// On the work queue's thread: compresses unless the job before made the cache current meanwhile.
bool compressIntoCache(const CacheWork& work, cAudioCompress& compressor, cAudioCompressEvents& events,
                       const char* pointsExtension) {
    if (cacheFilesCurrent(work.source, work.base, work.ext, work.points, pointsExtension)) {
        return true;
    }
    // The times of the audio that is compressed: audio replaced meanwhile must leave the result stale.
    tyFileTimes times;
    FileUtility.GetFileTimes(work.source, times);
    cAudioCompressEvents* previous = compressor.eventSink();
    compressor.setEvents(&events);
    const bool ok = compressor.CompressFile(work.source, work.base + work.ext, work.profile, true, work.intro,
                                            work.extro);
    compressor.setEvents(previous);
    if (ok) {
        bool set = false;
        for (const char* part : {"", "_intro", "_extro"}) {
            FileUtility.SetFileTimes(work.base + part + work.ext, times, set);
        }
        writeCutPoints(work.base + pointsExtension, work.points);
    }
    return ok;
}

} // namespace

void cNetServerCmdChannel::initialiseAudio() {
    clsDataChannel = std::make_unique<cNetDataChannel>();
    clsDataChannel->setEvents(&m_dataEvents);
    clsCompressor = std::make_unique<cAudioCompress>();
    clsCompressor->setEvents(&m_compressorEvents);
    clsCompressor->WMAPrxFile = App().Path + "/hub.prx";
    clsAudioCopy = std::make_unique<cCopyAudioFileNCT>();
    m_work = std::make_unique<AudioWorkQueue>();
    connect(&tmrKeepAlive(), &QTimer::timeout, this,
            [this] { guardedCall("cNetServerCmdChannel::tmrKeepAlive", [this] { onKeepAlive(); }); });
    m_transferWindow.setSingleShot(true);
    connect(&m_transferWindow, &QTimer::timeout, this,
            [this] { guardedCall("cNetServerCmdChannel::TransferWindow", [this] { endTransferWindow(); }); });
}

void cNetServerCmdChannel::terminateAudio() {
    m_transferWindow.stop();
    tmrKeepAlive().stop();
    // The work under way stops at its next step; its thread has ended before what it uses goes.
    m_work.reset();
    clsDataChannel.reset();
    clsCompressor.reset();
    clsAudioCopy.reset();
}

QTimer& cNetServerCmdChannel::tmrKeepAlive() {
    return m_connection->tmr;
}

void cNetServerCmdChannel::onKeepAlive() {
    std::string inner = GeneralUtility.AddParameter("", "op", bKeepAliveCompress ? "compress" : "decompress",
                                                    "=", false, " ");
    inner = GeneralUtility.AddParameter(inner, "prg", std::to_string(lKeepAlivePercent), "=", false, " ");
    SendData("HUBS_KEEPALIVE", inner, m_keepAliveTag, 0);
}

// ---- Data port ----

bool cNetServerCmdChannel::announceTransfer(const std::string& reference, bool upload) {
    m_announced = {};
    m_transferWindow.stop();
    m_uploadUnderway = false;
    // Only the client on the command connection may use the port, and only for what was just announced.
    clsDataChannel->setAllowedPeer(RemoteIP());
    const int64_t limit =
        static_cast<int64_t>(Settings && Settings->MaxUploadMB > 0 ? Settings->MaxUploadMB : 2048);
    clsDataChannel->setReceiveLimit(limit * 1024 * 1024);
    if (RemoteIP().empty() || !clsDataChannel->listen(Settings->DataPort)) {
        return false;
    }
    m_announced = {reference, upload, true};
    m_transferWindow.start(m_transferWindowMs);
    return true;
}

void cNetServerCmdChannel::endTransferWindow() {
    if (!m_announced.open) {
        return;
    }
    DebugLog("The announced transfer of " + m_announced.reference + " did not come in time");
    m_announced.open = false;
    // A connection that has not even sent its header by now is abandoned with the port.
    clsDataChannel->stop();
}

void cNetServerCmdChannel::stopDataPort() {
    m_transferWindow.stop();
    m_announced = {};
    m_uploadUnderway = false;
    m_download.clear();
    if (clsDataChannel) {
        clsDataChannel->stop();
    }
}

bool cNetServerCmdChannel::DataChannelEvents::AllowTransfer(const std::string& strRef, bool bSend) {
    auto& o = m_owner;
    const bool allowed =
        o.m_announced.open && o.m_announced.reference == strRef && o.m_announced.upload != bSend;
    if (!allowed) {
        DebugLog(std::string("Refused a data-port ") + (bSend ? "download" : "upload") + " of " + strRef +
                 " that was not announced");
        return false;
    }
    o.m_announced.open = false;
    o.m_transferWindow.stop();
    o.m_uploadUnderway = !bSend;
    o.m_uploadDelivered = false;
    o.m_download = bSend ? strRef : std::string();
    return true;
}

void cNetServerCmdChannel::DataChannelEvents::ConnectionClose() {
    auto& o = m_owner;
    o.m_download.clear();
    if (o.m_uploadUnderway && !o.m_uploadDelivered) {
        o.events().ClipdeckOperation(caUpload, false,
                                     "Failed to save uploaded audio. The upload did not complete.");
    }
    o.m_uploadUnderway = false;
    // Once per announcement: the port takes nothing more until the next one.
    if (!o.m_announced.open && o.clsDataChannel) {
        o.clsDataChannel->stopListening();
    }
}

void cNetServerCmdChannel::DataChannelEvents::ConnectionFail(const std::string& strReason) {
    auto& o = m_owner;
    if (o.m_uploadUnderway) {
        o.events().ClipdeckOperation(
            caUpload, false, "Failed to save uploaded audio. The upload did not complete. " + strReason);
    }
    // A download that breaks off is the operator's to know as an upload's is.
    if (!o.m_download.empty()) {
        DebugLog("The download of " + o.m_download + " did not complete: " + strReason, dbmNormal);
        o.events().ClipdeckOperation(caDownload, false,
                                     "Attempt to download cart " + o.m_download + " failed.  " + strReason);
    }
    o.m_uploadUnderway = false;
    o.m_download.clear();
    if (!o.m_announced.open && o.clsDataChannel) {
        o.clsDataChannel->stopListening();
    }
}

void cNetServerCmdChannel::DataChannelEvents::GetRefType(const std::string&, int32_t& eRefType) {
    eRefType = drtFile;
}

void cNetServerCmdChannel::DataChannelEvents::GetRefData(const std::string& strRef, bool bIsUpload,
                                                         std::string& strData) {
    auto& o = m_owner;
    RoutineTrace trace(std::string(kClass) + "clsDataChannel_GetRefData");
    if (!o.Settings || !o.PlayoutSys) {
        trace.exit("clsSettings or clsPlayoutSys is nothing");
        return;
    }
    if (!o.PlayoutSys->IsValidHDRef(strRef)) {
        trace.exit("strRef is invalid");
        return;
    }
    if (!bIsUpload) {
        // An upload lands in a file of its own, never over a cache file that may be on its way out.
        strData = GetTempFile(o.Settings->CacheFolder, "TMP");
        DebugLog("strData = " + strData);
        return;
    }
    const std::string audioFile = o.PlayoutSys->AudioFilePath(strRef, 0);
    if (audioFile.empty()) {
        trace.exit("No audio file");
        return;
    }
    strData = o.cacheBase(audioFile);
    if (o.lTransferAudioPart == 1) {
        strData += "_intro";
    } else if (o.lTransferAudioPart == 4) {
        strData += "_extro";
    }
    strData += o.cacheExtension();
    DebugLog("strData = " + strData);
}

void cNetServerCmdChannel::DataChannelEvents::DataReceived(const std::string& strRef,
                                                           const std::string& strData, bool& bDeleteFile) {
    auto& o = m_owner;
    RoutineTrace trace(std::string(kClass) + "clsDataChannel_DataReceived");
    o.m_uploadDelivered = true;
    // The received file is only ever a source: it goes once converted, and after a failure too.
    bDeleteFile = true;
    if (!o.PlayoutSys || !o.Settings) {
        trace.exit("clsSettings or clsPlayoutSys is nothing");
        return;
    }
    // Values, not references: the data channel takes the next transfer while this one is converted.
    const std::string ref = strRef;
    const std::string received = strData;
    if (!o.PlayoutSys->IsValidHDRef(ref)) {
        o.events().ClipdeckOperation(caUpload, false,
                                     "Failed to save uploaded audio.  HD Ref " + ref + " is invalid");
        return;
    }
    const std::string audioFile = o.PlayoutSys->AudioFilePath(ref, 0);
    auto uploadFormat = gAudioSettings ? gAudioSettings->UploadFormat() : nullptr;
    std::shared_ptr<AudioFormat> format = uploadFormat ? uploadFormat->Clone() : nullptr;
    tyFileTimes times;
    times.Write = DateTimeUtility.DateToFileTime(o.dtUploadModified);
    const std::string base = audioFile.empty() ? std::string() : o.cacheBase(audioFile);
    const std::string ext = o.cacheExtension();
    // The whole item and both parts, stamped with the new audio's time: an item is current only with all
    // three, so the next download sends them without compressing. A failure leaves the upload saved.
    std::optional<CacheWork> cache;
    if (o.Settings->AllowServerToCacheCarts && !audioFile.empty()) {
        if (const auto item = o.PlayoutSys->GetHDItem(ref, 1)) {
            const auto profile = o.Settings->SongFormat();
            cache = CacheWork{
                audioFile,   base,       ext, cutPointsText(*item), profile ? profile->WMAProfileNumber() : 2,
                item->Intro, item->Extro};
        }
    }
    const StopFlag stop = cache ? o.ownCompressionStop() : nullptr;
    struct Outcome {
        std::string failure;
    };
    auto outcome = std::make_shared<Outcome>();
    cAudioCompress& compressor = *o.clsCompressor;
    cCopyAudioFileNCT& copier = *o.clsAudioCopy;
    // The check, the conversion and the caching run off the event loop's thread; the file is the job's now.
    // An upload received whole is stored whatever comes meanwhile (a close, a cancel, a shut-down).
    bDeleteFile = false;
    o.m_work->submit(
        [=, &compressor, &copier](AudioWorkQueue::Job& job) {
            bool saved = false;
            // A cut-off upload arrives as a finished one would; only a whole file may replace the item's
            // audio.
            if (std::string reason; !IsCompleteAudioFile(received, reason)) {
                outcome->failure = "The uploaded file is not whole: " + reason;
            } else {
                float start = -1;
                float end = -1;
                std::shared_ptr<AudioFormat> target = format;
                // The copy engine writes beside the item's file and renames over it only when complete, so a
                // failed conversion keeps the old audio.
                const int32_t code =
                    audioFile.empty() || !target
                        ? -1
                        : copier.CopyAudioFile(received, audioFile, target, start, end, false);
                if (code != 0) {
                    outcome->failure =
                        "Conversion failed: " + std::to_string(code) + " " + copier.GetLastErrorDescription();
                } else {
                    saved = true;
                    bool set = false;
                    FileUtility.SetFileTimes(audioFile, times, set);
                    // The old conversions are of the old audio.
                    removeCacheFiles(base, ext, kCutPointsExtension);
                    // A shut-down leaves the caching out; the audio is stored all the same.
                    if (cache && !job.cancelled()) {
                        QueuedCompressEvents events(job, stop, nullptr, nullptr, nullptr);
                        compressIntoCache(*cache, compressor, events, kCutPointsExtension);
                    }
                }
            }
            removeFile(received);
            return saved;
        },
        [&o, ref, outcome](bool saved) {
            guardedCall("cNetServerCmdChannel::UploadSaved", [&] {
                if (saved) {
                    o.events().ClipdeckOperation(caUpload, true, "Uploaded new audio for HD Ref " + ref);
                    return;
                }
                DebugLog(outcome->failure, dbmNormal);
                o.events().ClipdeckOperation(caUpload, false,
                                             "Failed to save uploaded audio for HD Ref " + ref +
                                                 ". Unable to de-compress the audio.");
            });
        },
        true);
}

void cNetServerCmdChannel::DataChannelEvents::DataSent(const std::string& strRef) {
    auto& o = m_owner;
    if (!o.Settings || !o.PlayoutSys || !o.PlayoutSys->IsValidHDRef(strRef)) {
        return;
    }
    DebugLog("Client received cart " + strRef + " successfully");
    if (!o.Settings->AllowServerToCacheCarts) {
        DebugLog("We're not allowed to cache files so delete the conversions");
        o.deleteCacheFiles(o.PlayoutSys->AudioFilePath(strRef, 0));
    }
}

// ---- Compressor progress ----

// The event loop runs on during the work (it is on another thread), so the keep-alive timer fires by itself.
void cNetServerCmdChannel::CompressorEvents::CompressProgress(int32_t iPrg, bool& bCancel) {
    auto& o = m_owner;
    if (iPrg != o.lLastCompressPercent) {
        o.bKeepAliveCompress = true;
        o.lKeepAlivePercent = iPrg;
    }
    bCancel = o.bCancelCompress;
    o.lLastCompressPercent = iPrg;
}

void cNetServerCmdChannel::CompressorEvents::DeCompressProgress(int32_t iPrg, bool&) {
    auto& o = m_owner;
    if (iPrg != o.lLastDecompressPercent) {
        o.bKeepAliveCompress = false;
        o.lKeepAlivePercent = iPrg;
    }
    o.lLastDecompressPercent = iPrg;
}

// ---- Audio cache ----

std::string cNetServerCmdChannel::cacheBase(const std::string& audioFile) const {
    return Settings->CacheFolder + "/" + FileUtility.FileTitleOf(audioFile);
}

std::string cNetServerCmdChannel::cacheExtension() const {
    const auto format = Settings->SongFormat();
    const std::string ext = GetAudioFormatExtension(format ? format->FormatType() : 0);
    // The compressor writes WMA whatever the format says.
    return "." + (ext.empty() ? std::string("wma") : ext);
}

// The points an item's parts were cut at, as the file beside them holds them.
std::string cNetServerCmdChannel::cutPointsText(const HDItem& item) {
    char text[64];
    std::snprintf(text, sizeof text, "intro=%.9g extro=%.9g\n", static_cast<double>(item.Intro),
                  static_cast<double>(item.Extro));
    return text;
}

bool cNetServerCmdChannel::cacheIsCurrent(const HDItem& item) const {
    return cacheFilesCurrent(item.AudioFileName, cacheBase(item.AudioFileName), cacheExtension(),
                             cutPointsText(item), kCutPointsExtension);
}

void cNetServerCmdChannel::deleteCacheFiles(const std::string& audioFile) const {
    if (audioFile.empty()) {
        return;
    }
    removeCacheFiles(cacheBase(audioFile), cacheExtension(), kCutPointsExtension);
}

std::shared_ptr<HDItem> cNetServerCmdChannel::cacheItem(const std::string& HDRef, RoutineTrace& trace) const {
    if (!Settings) {
        trace.exit("clsSettings is nothing");
        return nullptr;
    }
    if (!PlayoutSys) {
        trace.exit("clsPlayoutSys is nothing");
        return nullptr;
    }
    if (!PlayoutSys->IsValidHDRef(HDRef)) {
        trace.exit("HDRef is invalid");
        return nullptr;
    }
    auto item = PlayoutSys->GetHDItem(HDRef, 1);
    if (!item) {
        trace.exit("Unable to retrive HDItem");
    }
    return item;
}

std::shared_ptr<AudioWorkQueue::Job> cNetServerCmdChannel::startCaching(const HDItem& item,
                                                                        cAudioCompress* external,
                                                                        bool keepAlive,
                                                                        std::function<void(bool)> done) {
    const std::string source = item.AudioFileName;
    const auto profile = Settings->SongFormat();
    const CacheWork work{source,
                         cacheBase(source),
                         cacheExtension(),
                         cutPointsText(item),
                         profile ? profile->WMAProfileNumber() : 2,
                         item.Intro,
                         item.Extro};
    cAudioCompress& compressor = external ? *external : *clsCompressor;
    // The owner of an external compressor hears its events; the channel's own are the keep-alive's.
    cAudioCompressEvents* owner = external ? external->eventSink() : nullptr;
    QueuedCompressEvents::Progress progress;
    std::function<void()> started;
    std::function<void()> finished;
    if (owner) {
        progress = [this, owner](const std::shared_ptr<AudioWorkQueue::Job>& job, int32_t iPrg) {
            forwardToCompressorOwner([owner, job, iPrg] {
                bool cancel = false;
                owner->CompressProgress(iPrg, cancel);
                if (cancel) {
                    job->cancel();
                }
            });
        };
        started = [this, owner] { forwardToCompressorOwner([owner] { owner->CompressStarted(); }); };
        finished = [this, owner] { forwardToCompressorOwner([owner] { owner->CompressFinished(); }); };
    } else if (keepAlive) {
        progress = [this](const std::shared_ptr<AudioWorkQueue::Job>&, int32_t iPrg) {
            bool cancel = false;
            m_compressorEvents.CompressProgress(iPrg, cancel);
        };
    }
    const StopFlag stop = external ? nullptr : ownCompressionStop();
    return m_work->submit(
        [work, &compressor, stop, progress, started, finished](AudioWorkQueue::Job& job) {
            QueuedCompressEvents events(job, stop, progress, started, finished);
            return compressIntoCache(work, compressor, events, kCutPointsExtension);
        },
        [done = std::move(done)](bool ok) {
            guardedCall("cNetServerCmdChannel::CacheDone", [&] { done(ok); });
        });
}

std::shared_ptr<std::atomic<bool>> cNetServerCmdChannel::ownCompressionStop() {
    // Every compression with the channel's compressor clears the cancel flag when it is asked for; a cancel
    // reaches those asked for before it.
    bCancelCompress = false;
    std::erase_if(m_ownCompressions, [](const auto& stop) { return stop.use_count() == 1; });
    m_ownCompressions.push_back(std::make_shared<std::atomic<bool>>(false));
    return m_ownCompressions.back();
}

void cNetServerCmdChannel::cancelOwnCompressions() {
    bCancelCompress = true;
    for (const auto& stop : m_ownCompressions) {
        stop->store(true);
    }
}

void cNetServerCmdChannel::forwardToCompressorOwner(std::function<void()> call) {
    m_forwarded.push_back(std::move(call));
    if (m_forwarding) {
        return;
    }
    m_forwarding = true;
    while (!m_forwarded.empty()) {
        const auto next = std::move(m_forwarded.front());
        m_forwarded.pop_front();
        guardedCall("cNetServerCmdChannel::CompressorEvent", next);
    }
    m_forwarding = false;
}

void cNetServerCmdChannel::cacheForRequest(const std::string& HDRef, std::function<void(bool)> then) {
    RoutineTrace trace(std::string(kClass) + "CacheHDItem");
    DebugLog("HDRef = " + HDRef);
    const auto item = cacheItem(HDRef, trace);
    if (!item) {
        then(false);
        return;
    }
    if (cacheIsCurrent(*item)) {
        DebugLog("The cache is current");
        then(true);
        return;
    }
    // The request goes on once the compression has ended; its client's later lines wait until then.
    const uint64_t id = ++m_pendingIds;
    auto job = startCaching(*item, nullptr, true, [this, id](bool ok) {
        DebugLog(std::string("Compression ") + (ok ? "succeeded" : "failed"));
        finishPendingRequest(id, ok);
    });
    continueAfter(id, std::move(job), std::move(then));
}

bool cNetServerCmdChannel::CacheHDItem(const std::string& HDRef, cAudioCompress* clsExternalCompressor) {
    RoutineTrace trace(std::string(kClass) + "CacheHDItem");
    DebugLog("HDRef = " + HDRef);
    DebugLog(clsExternalCompressor ? "Using an external compressor" : "Using our own compressor");
    const auto item = cacheItem(HDRef, trace);
    if (!item) {
        return false;
    }
    if (cacheIsCurrent(*item)) {
        DebugLog("The cache is current");
        return true;
    }
    bool done = false;
    bool ok = false;
    startCaching(*item, clsExternalCompressor, false, [&](bool result) {
        ok = result;
        done = true;
    });
    // The caller (the operator's pre-seed) waits here while the event loop runs on: clients are served
    // meanwhile, and a download of any item is compressed after this one.
    ++m_cacheWaits;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    --m_cacheWaits;
    DebugLog(std::string("Compression ") + (ok ? "succeeded" : "failed"));
    return ok;
}

bool cNetServerCmdChannel::busy() const {
    return m_inDataArrival || m_cacheWaits > 0 || (clsDataChannel && clsDataChannel->sending());
}

void cNetServerCmdChannel::abandonLongWork() {
    DebugLog("Abandoning the work under way", dbmNormal);
    // The program is ending: a request waiting for its compression answers nothing.
    abandonPendingRequest();
    if (m_work) {
        m_work->cancelAll();
    }
    stopDataPort();
}

bool cNetServerCmdChannel::DeleteCacheHDItem(const std::string& HDRef) {
    RoutineTrace trace(std::string(kClass) + "DeleteCacheHDItem");
    const auto item = cacheItem(HDRef, trace);
    if (!item) {
        return false;
    }
    const std::string base = cacheBase(item->AudioFileName);
    const std::string ext = cacheExtension();
    bool result = true;
    for (const char* part : {"", "_intro", "_extro"}) {
        if (!removeFile(base + part + ext)) {
            result = false;
        }
    }
    removeFile(base + kCutPointsExtension);
    DebugLog(std::string("Deleted the cache files: ") + (result ? "all" : "not all"));
    return result;
}

// ---- Requests ----
