// The channel's operations on its audio cache (AudioCache), its handlers of its compressor's events, and the
// making of its transfers' owner (AudioTransfers).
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
#include "server/audio/cCopyAudioFileNCT.h"
#include "server/general/krGeneral.h"
#include "server/protocol/AudioTransfers.h"
#include "server/protocol/frmSocket.h"
#include "server/settings/cHUBServerSettings.h"

#include <atomic>

namespace {

const char* const kClass = "cNetServerCmdChannel::";

} // namespace

void cNetServerCmdChannel::initialiseAudio() {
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
    m_transfers = std::make_unique<AudioTransfers>(
        m_context, AudioTransfers::Tools{*m_work, *m_cache, *clsCompressor, *clsAudioCopy,
                                         [this] { return ownCompressionStop(); }});
    connect(&tmrKeepAlive(), &QTimer::timeout, this,
            [this] { guardedCall("cNetServerCmdChannel::tmrKeepAlive", [this] { onKeepAlive(); }); });
}

void cNetServerCmdChannel::terminateAudio() {
    tmrKeepAlive().stop();
    // What the data port holds of an upload sent whole is taken, so it is stored with the rest.
    m_transfers->abandon();
    // The work under way stops at its next step; its thread has ended before what it uses goes.
    m_work.reset();
    m_transfers.reset();
    m_cache.reset();
    clsCompressor.reset();
    clsAudioCopy.reset();
}

void cNetServerCmdChannel::setTransferWindow(int ms) {
    m_transfers->setTransferWindow(ms);
}

void cNetServerCmdChannel::setTransferIdleLimit(int ms) {
    m_transfers->setIdleLimit(ms);
}

Date cNetServerCmdChannel::LastActive() const {
    // Bytes move on the data port only for the logged-in client's transfers.
    const auto moved = m_transfers ? m_transfers->lastMoved() : std::chrono::steady_clock::time_point{};
    if (moved != m_seenMoved) {
        m_seenMoved = moved;
        const double ago = std::chrono::duration<double>(std::chrono::steady_clock::now() - moved).count();
        m_movedAt = DateTimeUtility.Now() - std::max(0.0, ago) / 86400.0;
    }
    return moved == std::chrono::steady_clock::time_point{} ? m_lastActive
                                                            : std::max(m_lastActive, m_movedAt);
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

void cNetServerCmdChannel::prepareDownload(const std::string& HDRef, int32_t part,
                                           std::function<void(FileHandle)> then) {
    RoutineTrace trace(std::string(kClass) + "CacheHDItem");
    DebugLog("HDRef = " + HDRef);
    const auto item = cacheItem(HDRef, trace);
    if (!item) {
        then(FileHandle());
        return;
    }
    const AudioCache::Part served = AudioCache::partNumbered(part);
    if (m_cache->isCurrent(*item)) {
        DebugLog("The cache is current");
        then(m_cache->open(*item, served));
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
    auto file = std::make_shared<FileHandle>();
    auto job = m_cache->prepareLater(
        *item, served, *clsCompressor, std::move(listener), [this, id, file](FileHandle opened) {
            DebugLog(std::string("Compression ") + (opened.get() >= 0 ? "succeeded" : "failed"));
            *file = std::move(opened);
            finishPendingRequest(id, file->get() >= 0);
        });
    continueAfter(id, std::move(job), [file, then = std::move(then)](bool) { then(std::move(*file)); });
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
    return m_inDataArrival || (m_cache && m_cache->waiting());
}

void cNetServerCmdChannel::abandonLongWork() {
    DebugLog("Abandoning the work under way", dbmNormal);
    // The program is ending: a request waiting for its compression answers nothing.
    abandonPendingRequest();
    if (m_work) {
        m_work->cancelAll();
    }
    m_transfers->abandon();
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
