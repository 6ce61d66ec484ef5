// The channel's operations on its audio cache (AudioCache), and its handlers of its data channel's and
// compressor's events.
#include "server/protocol/cNetServerCmdChannel.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/AudioUploadCheck.h"
#include "server/audio/cCopyAudioFileNCT.h"
#include "server/general/krGeneral.h"
#include "server/protocol/frmSocket.h"
#include "server/settings/cHUBServerSettings.h"

#include <atomic>
#include <filesystem>

namespace {

const char* const kClass = "cNetServerCmdChannel::";

using StopFlag = std::shared_ptr<std::atomic<bool>>;

bool removeFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec) && !ec;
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
    // The folder and format are read at each use, so a change of the settings counts from the next one.
    m_cache = std::make_unique<AudioCache>(*m_work, [this] {
        return Settings ? AudioCache::Place{Settings->CacheFolder, Settings->SongFormat()}
                        : AudioCache::Place{};
    });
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
    m_cache.reset();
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
        strData = o.m_cache->uploadFile();
        DebugLog("strData = " + strData);
        return;
    }
    const std::string audioFile = o.PlayoutSys->AudioFilePath(strRef, 0);
    if (audioFile.empty()) {
        trace.exit("No audio file");
        return;
    }
    strData = o.m_cache->file(audioFile, AudioCache::partNumbered(o.lTransferAudioPart));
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
    const std::string cacheFile = audioFile.empty() ? std::string() : o.m_cache->file(audioFile);
    // The whole item and both parts, stamped with the new audio's time: an item is current only with all
    // three, so the next download sends them without compressing. A failure leaves the upload saved.
    std::optional<AudioCache::Making> cache;
    if (o.Settings->AllowServerToCacheCarts && !audioFile.empty()) {
        if (const auto item = o.PlayoutSys->GetHDItem(ref, 1)) {
            cache = o.m_cache->making(*item);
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
                    AudioCache::removeFiles(cacheFile);
                    // A shut-down leaves the caching out; the audio is stored all the same.
                    if (cache && !job.cancelled()) {
                        AudioCache::make(*cache, compressor, job, stop);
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
        if (const std::string audioFile = o.PlayoutSys->AudioFilePath(strRef, 0); !audioFile.empty()) {
            o.m_cache->remove(audioFile);
        }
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

void cNetServerCmdChannel::cacheForRequest(const std::string& HDRef, std::function<void(bool)> then) {
    RoutineTrace trace(std::string(kClass) + "CacheHDItem");
    DebugLog("HDRef = " + HDRef);
    const auto item = cacheItem(HDRef, trace);
    if (!item) {
        then(false);
        return;
    }
    if (m_cache->isCurrent(*item)) {
        DebugLog("The cache is current");
        then(true);
        return;
    }
    // The request goes on once the compression has ended; its client's later lines wait until then.
    const uint64_t id = ++m_pendingIds;
    AudioCache::Listener listener;
    // The keep-alive line follows the compression.
    listener.progress = [this](int32_t iPrg) {
        bool cancel = false;
        m_compressorEvents.CompressProgress(iPrg, cancel);
    };
    listener.stop = ownCompressionStop();
    auto job = m_cache->makeLater(*item, *clsCompressor, std::move(listener), [this, id](bool ok) {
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
    if (m_cache->isCurrent(*item)) {
        DebugLog("The cache is current");
        return true;
    }
    AudioCache::Listener listener;
    // The owner of an external compressor hears its events; the channel's own is stopped by a cancel.
    if (clsExternalCompressor) {
        listener.owner = clsExternalCompressor->eventSink();
    } else {
        listener.stop = ownCompressionStop();
    }
    const bool ok = m_cache->makeWaiting(
        *item, clsExternalCompressor ? *clsExternalCompressor : *clsCompressor, std::move(listener));
    DebugLog(std::string("Compression ") + (ok ? "succeeded" : "failed"));
    return ok;
}

bool cNetServerCmdChannel::busy() const {
    return m_inDataArrival || (m_cache && m_cache->waiting()) ||
           (clsDataChannel && clsDataChannel->sending());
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
    const bool result = m_cache->remove(item->AudioFileName);
    DebugLog(std::string("Deleted the cache files: ") + (result ? "all" : "not all"));
    return result;
}
