// The channel's operations on its audio cache (AudioCache), the making of its transfers' owner
// (AudioTransfers), and its requests' waits for the audio work (WaitingRequest).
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
#include "server/protocol/Request.h"
#include "server/protocol/frmSocket.h"
#include "server/settings/cHUBServerSettings.h"

#include <atomic>

namespace {

const char* const kClass = "cNetServerCmdChannel::";

} // namespace

// The order of making matters: the transfers take references to the queue, cache, compressor and
// copier, so those four must exist first. The transfers' last callback uses m_waiting, which is
// made at the end; it looks the member up when called, so nothing may raise it before this method
// returns.
void cNetServerCmdChannel::initialiseAudio() {
    clsCompressor = std::make_unique<cAudioCompress>();
    clsCompressor->WMAPrxFile = App().Path + "/hub.prx";
    clsAudioCopy = std::make_unique<cCopyAudioFileNCT>();
    m_work = std::make_unique<AudioWorkQueue>();
    // The folder and format are read at each use, so a change of the settings counts from the next one.
    m_cache = std::make_unique<AudioCache>(*m_work, [this] {
        // Without settings the cache gets an empty place rather than a null dereference.
        return Settings ? AudioCache::Place{Settings->CacheFolder, Settings->SongFormat()}
                        : AudioCache::Place{};
    });
    m_transfers = std::make_unique<AudioTransfers>(
        static_cast<RequestChannel&>(*this),
        AudioTransfers::Tools{*m_work, *m_cache, *clsCompressor, *clsAudioCopy,
                              [this] { return ownCompressionStop(); },
                              [this] { m_waiting->uploadsChanged(); }});
    WaitingRequest::Hooks hooks;
    // The waiting request asks the same question through this hook that waitForUploads asks before
    // it starts the wait, so both go by one rule.
    hooks.uploadsUnderWay = [this](uint64_t connection, const WaitingRequest::Uploads& uploads) {
        return m_transfers->waitsFor(connection, uploads);
    };
    hooks.ready = [this] { scheduleLines(); };
    hooks.keepAlive = [this](uint64_t connection, const std::string& msgid, int32_t percent) {
        sendKeepAlive(connection, msgid, percent);
    };
    m_waiting = std::make_unique<WaitingRequest>(*m_work, std::move(hooks));
}

// Needs initialiseAudio to have run, since m_waiting and m_transfers are used unchecked. Both are
// abandoned while the queue still exists, and the queue goes before the cache, compressor and
// copier that its jobs work with.
void cNetServerCmdChannel::terminateAudio() {
    m_waiting->abandon();
    // What the data port holds of an upload sent whole is taken, so it is stored with the rest.
    m_transfers->abandon();
    // The work under way stops at its next step; its thread has ended before what it uses goes.
    m_work.reset();
    m_waiting.reset();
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

// The later of the last activity noted in m_lastActive and the last movement of this connection's
// transfer. Tolerates missing transfers, so it can be asked before initialiseAudio and after
// terminateAudio.
Date cNetServerCmdChannel::LastActive() const {
    // Bytes that the client's own transfer moves on the data port.
    const auto moved =
        m_transfers ? m_transfers->lastMovedBy(m_generation) : std::chrono::steady_clock::time_point{};
    // Converted once per new movement and then remembered: converting again at each call would let
    // the result drift whenever the wall clock is adjusted against the steady one.
    if (moved != m_seenMoved) {
        m_seenMoved = moved;
        const double ago = std::chrono::duration<double>(std::chrono::steady_clock::now() - moved).count();
        // Date counts in days, hence the division by the 86400 seconds of a day: bytes moved 43.2
        // seconds ago give now minus 0.0005. The lower bound of 0 keeps the result from lying in
        // the future.
        m_movedAt = DateTimeUtility.Now() - std::max(0.0, ago) / 86400.0;
    }
    // The zero time point means that no movement is known, so m_movedAt, which may date from an
    // earlier connection, is left out.
    return moved == std::chrono::steady_clock::time_point{} ? m_lastActive
                                                            : std::max(m_lastActive, m_movedAt);
}

// More than a query: it takes text that has arrived at the socket and schedules its handling.
// False without a connection, or when taking the text reports failure.
bool cNetServerCmdChannel::WorkUnderWay() {
    if (!m_connected || !takeArrivedText(true)) {
        return false;
    }
    // Taken past the socket, the lines raise no arrival of their own.
    scheduleLines();
    // An empty m_requestOf equals no generation, so a request still being handled for an earlier
    // connection does not count here.
    return m_requestOf == m_generation || m_waiting->of(m_generation) || lineWaits();
}

// The percentage travels as text: at 40 percent the line carries op with compress and prg with 40,
// under the msgid of the request that waits.
void cNetServerCmdChannel::sendKeepAlive(uint64_t connection, const std::string& msgid, int32_t percent) {
    // Only to the client whose request waits, while it is connected.
    if (connection != m_generation || !m_connected) {
        return;
    }
    std::string inner = GeneralUtility.AddParameter("", "op", "compress", "=", false, " ");
    inner = GeneralUtility.AddParameter(inner, "prg", std::to_string(percent), "=", false, " ");
    sendOwnLine("HUBS_KEEPALIVE", inner, msgid);
}

// ---- Audio cache ----

std::shared_ptr<HDItem> cNetServerCmdChannel::cacheItem(const std::string& HDRef, RoutineTrace& trace) const {
    // Each failure comes back as null with its reason in the trace; callers need only test the
    // pointer.
    if (!objectsSet(false, &trace)) {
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

// Makes a stop flag shared between this list and the compression it is given to. A use count of 1
// means that only the list still holds the flag, so its compression is over and the entry can go;
// without this the list would grow with each compression.
std::shared_ptr<std::atomic<bool>> cNetServerCmdChannel::ownCompressionStop() {
    // A cancel reaches the compressions with the channel's compressor asked for before it.
    std::erase_if(m_ownCompressions, [](const auto& stop) { return stop.use_count() == 1; });
    m_ownCompressions.push_back(std::make_shared<std::atomic<bool>>(false));
    return m_ownCompressions.back();
}

void cNetServerCmdChannel::cancelCompressions() {
    // Only raises the flags and waits for nothing. A compression started afterwards gets a fresh
    // flag and is not affected.
    for (const auto& stop : m_ownCompressions) {
        stop->store(true);
    }
}

// True means the outcome is settled and `file` holds it, an empty handle standing for failure.
// False means the request has been put to wait for a compression and `file` is untouched; the
// caller must not answer yet.
bool cNetServerCmdChannel::prepareDownload(const Request& request, const std::string& HDRef, int32_t part,
                                           FileHandle& file) {
    RoutineTrace trace(std::string(kClass) + "CacheHDItem");
    DebugLog("HDRef = " + HDRef);
    // Handled again once its compression has ended: the file made then is what the port sends.
    if (auto prepared = m_waiting->takePrepared(HDRef, part)) {
        DebugLog(std::string("Compression ") + (prepared->get() >= 0 ? "succeeded" : "failed"));
        file = std::move(*prepared);
        return true;
    }
    const auto item = cacheItem(HDRef, trace);
    // Still true: there is nothing to wait for, and the empty handle tells the caller of the
    // failure.
    if (!item) {
        file = FileHandle();
        return true;
    }
    const AudioCache::Part served = AudioCache::partNumbered(part);
    if (m_cache->isCurrent(*item)) {
        DebugLog("The cache is current");
        file = m_cache->open(*item, served);
        return true;
    }
    AudioCache::Listener listener;
    // The keep-alive line follows the compression.
    listener.progress = [this](int32_t percent) { m_waiting->progress(percent); };
    listener.stop = ownCompressionStop();
    // Returns without waiting for the compression; the opened file reaches m_waiting through the
    // callback, and takePrepared above hands it out when the request's line is handled again.
    auto job = m_cache->prepareLater(*item, served, *clsCompressor, std::move(listener),
                                     [this](FileHandle opened) { m_waiting->compressed(std::move(opened)); });
    m_waiting->waitForCompression(request.line(), HDRef, part, std::move(job), request.keepAliveOwed());
    return false;
}

// True when the request now waits and must not be answered yet, false when no upload holds it up
// and the caller goes on at once.
bool cNetServerCmdChannel::waitForUploads(const Request& request, const std::string& audioFile,
                                          bool throughCaching, bool ownReceipt) {
    WaitingRequest::Uploads uploads{audioFile, throughCaching, ownReceipt};
    // A client that has left can no longer be waited for without end, so its receipts get a
    // deadline.
    if (request.clientLeft()) {
        uploads.receiptsUntil = receiptsUntil(request.connection());
    }
    if (!m_transfers->waitsFor(request.connection(), uploads)) {
        return false;
    }
    m_waiting->waitForUploads(request.line(), std::move(uploads), request.keepAliveOwed());
    return true;
}

std::chrono::steady_clock::time_point cNetServerCmdChannel::receiptsUntil(uint64_t connection) const {
    const auto left = m_leftClients.find(connection);
    // The span runs from the moment of leaving: for a client gone 2 seconds, 2 seconds of it are
    // used up. With no record of the leaving it starts now.
    const auto leftAt = left != m_leftClients.end() ? left->second.leftAt : std::chrono::steady_clock::now();
    return leftAt + std::chrono::milliseconds(WaitingRequest::kLeftClientReceiptsMs);
}

std::string cNetServerCmdChannel::cacheFile(const std::string& audioFile) const {
    return m_cache->file(audioFile);
}

bool cNetServerCmdChannel::announceDownload(const std::string& reference, FileHandle file) {
    return m_transfers->announceDownload(reference, std::move(file));
}

bool cNetServerCmdChannel::announceUpload(const std::string& reference, const std::string& audioFile,
                                          Date modified) {
    return m_transfers->announceUpload(reference, audioFile, modified);
}

void cNetServerCmdChannel::withdrawTransfer() {
    m_transfers->withdraw();
}

void cNetServerCmdChannel::stopUploadCaching(const std::string& audioFile) {
    m_transfers->stopCaching(audioFile);
}

// Unlike DeleteCacheHDItem, this drops the result of the removal, so cache files left behind are
// not reported to the caller.
void cNetServerCmdChannel::itemDeleted(const std::string& audioFile) {
    m_transfers->itemDeleted(audioFile);
    m_cache->remove(audioFile);
}

// The counterpart of prepareDownload that returns only with the result, and opens no file. A null
// compressor means the channel's own.
bool cNetServerCmdChannel::CacheHDItem(const std::string& HDRef, cAudioCompress* clsExternalCompressor) {
    RoutineTrace trace(std::string(kClass) + "CacheHDItem");
    DebugLog("HDRef = " + HDRef);
    DebugLog(clsExternalCompressor ? "Using an external compressor" : "Using our own compressor");
    const auto item = cacheItem(HDRef, trace);
    if (!item) {
        return false;
    }
    // No compression runs in this case, so the owner of an external compressor hears no events.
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

// Counts a request of any connection, where WorkUnderWay looks at the current one alone. The null
// check lets it be asked while no cache exists.
bool cNetServerCmdChannel::busy() const {
    return m_requestOf.has_value() || (m_cache && m_cache->waiting());
}

// Abandons the waiting request before cancelling the queue, so a compression ended by the cancel
// finds no request to answer. The objects themselves stay until terminateAudio.
void cNetServerCmdChannel::abandonLongWork() {
    DebugLog("Abandoning the work under way", dbmNormal);
    // The program is ending: a request waiting for its compression answers nothing.
    m_waiting->abandon();
    if (m_work) {
        m_work->cancelAll();
    }
    m_transfers->abandon();
}

// False has two meanings: the item could not be had, or some of its cache files remain; the log
// tells which.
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
