#include "server/protocol/AudioTransfers.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "server/audio/AudioCache.h"
#include "server/audio/AudioUploadCheck.h"
#include "server/audio/AudioWorkSteps.h"
#include "server/audio/cCopyAudioFileNCT.h"
#include "server/general/krGeneral.h"
#include "server/protocol/RequestChannel.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"
#include "server/settings/cHUBServerSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const char* const kClass = "AudioTransfers::";

// What became of an upload's audio on the work thread.
enum Outcome : int { Stored, Failed, Deleted };

} // namespace

struct AudioTransfers::Upload {
    // The client's connection that announced it.
    uint64_t connection = 0;
    std::string reference;
    std::string audioFile;
    Date modified = 0;
    // The file it arrives in, in the cache folder: a clear leaves it (docs/linux.md), its owner removes it.
    std::string received;
    // Listed once the data port takes it: received, then stored, then cached.
    enum class Stage { Receiving, Storing, Caching } stage = Stage::Receiving;
    // The item was deleted before the upload was stored: nothing is written for it.
    std::shared_ptr<std::atomic<bool>> deleted = std::make_shared<std::atomic<bool>>(false);
    // Its caching is left out (a delete of its item).
    bool cachingLeftOut = false;
    // Set, its caching is left out or stopped (a cancel of the channel's compressor, a delete of the item).
    std::shared_ptr<std::atomic<bool>> cachingStop;

    // The row of a failure of the upload.
    std::string failed(const std::string& reason) const {
        return "Failed to save uploaded audio for HD Ref " + reference + ". " + reason;
    }
};

AudioTransfers::AudioTransfers(RequestChannel& channel, Tools tools)
    : m_channel(channel), m_tools(std::move(tools)) {
    m_port.setEvents(this);
    m_window.setSingleShot(true);
    connect(&m_window, &QTimer::timeout, this,
            [this] { guardedCall("AudioTransfers::TransferWindow", [this] { windowEnded(); }); });
}

AudioTransfers::~AudioTransfers() {
    m_window.stop();
    m_port.setEvents(nullptr);
    m_port.stop();
}

bool AudioTransfers::announceDownload(const std::string& reference, FileHandle file) {
    auto transfer = std::make_unique<Transfer>();
    transfer->connection = m_channel.connection();
    transfer->reference = reference;
    transfer->file = std::move(file);
    return announce(std::move(transfer));
}

bool AudioTransfers::announceUpload(const std::string& reference, const std::string& audioFile,
                                    Date modified) {
    auto transfer = std::make_unique<Transfer>();
    transfer->connection = m_channel.connection();
    transfer->reference = reference;
    transfer->item = std::make_shared<Upload>();
    transfer->item->connection = transfer->connection;
    transfer->item->reference = reference;
    transfer->item->audioFile = audioFile;
    transfer->item->modified = modified;
    return announce(std::move(transfer));
}

bool AudioTransfers::announce(std::unique_ptr<Transfer> transfer) {
    abandon();
    // Only the client on the command connection may use the port, and only for what was just announced.
    const std::string peer = m_channel.remoteAddress();
    m_port.setAllowedPeer(peer);
    const auto& settings = m_channel.settings();
    const int64_t limit = settings.MaxUploadMB > 0 ? settings.MaxUploadMB : 2048;
    m_port.setReceiveLimit(limit * 1024 * 1024);
    if (peer.empty() || !m_port.listen(settings.DataPort)) {
        return false;
    }
    m_announced = std::move(transfer);
    m_window.start(m_windowMs);
    return true;
}

void AudioTransfers::windowEnded() {
    if (!m_announced) {
        return;
    }
    DebugLog("The announced transfer of " + m_announced->reference + " did not come in time");
    m_announced.reset();
    // A connection that has not even sent its header by now is abandoned with the port.
    m_port.stop();
}

void AudioTransfers::withdraw() {
    // The connections that came before are the client's: each is taken now, no later one is, and what they
    // hold is read as it comes.
    m_port.takeArrivals();
    m_port.stopListening();
    m_port.catchUp(cNetDataChannel::Reach::HeldNow);
    connectionEnded();
    // A client that has gone holds no request of the next one with its upload still coming.
    m_tools.uploadsChanged();
}

void AudioTransfers::abandon() {
    // What the client sent before it moved on is taken first, a connection not yet accepted too: an upload
    // sent whole is stored.
    m_port.catchUp(cNetDataChannel::Reach::ToItsEnd);
    m_window.stop();
    m_announced.reset();
    if (const std::unique_ptr<Transfer> cut = endRunning()) {
        if (cut->item) {
            DebugLog("The upload of " + cut->reference + " was abandoned before its end", dbmNormal);
            finish(cut->item, false, cut->item->failed("The upload did not complete."));
        } else {
            DebugLog("The download of " + cut->reference + " was abandoned before its end", dbmNormal);
        }
    }
    m_port.stop();
}

bool AudioTransfers::catchUp() {
    return m_port.catchUp(cNetDataChannel::Reach::HeldNow);
}

std::unique_ptr<AudioTransfers::Transfer> AudioTransfers::endRunning() {
    if (m_running) {
        m_endedConnection = m_running->connection;
        m_endedMoved = m_port.lastMoved();
    }
    return std::move(m_running);
}

void AudioTransfers::connectionEnded() {
    if (!m_announced) {
        m_port.stopListening();
    } else if (!m_port.listening() && !m_port.awaitsHeader()) {
        m_window.stop();
        m_announced.reset();
    }
}

std::chrono::steady_clock::time_point AudioTransfers::lastMovedBy(uint64_t connection) const {
    if (m_running && m_running->connection == connection) {
        return m_port.lastMoved();
    }
    return m_endedConnection == connection ? m_endedMoved : std::chrono::steady_clock::time_point{};
}

bool AudioTransfers::holds(const Upload& upload, uint64_t connection, const std::string& audioFile,
                           bool throughCaching, bool ownReceipt, bool receipts) const {
    const bool item = audioFile.empty() || upload.audioFile == audioFile;
    switch (upload.stage) {
    case Upload::Stage::Receiving:
        return receipts && upload.connection == connection && (item || ownReceipt);
    case Upload::Stage::Storing:
        return item;
    case Upload::Stage::Caching:
        return item && throughCaching;
    }
    return false;
}

bool AudioTransfers::waitsFor(uint64_t connection, const WaitingRequest::Uploads& uploads) const {
    const bool receipts = uploads.followsReceipts(std::chrono::steady_clock::now());
    return std::any_of(m_uploads.begin(), m_uploads.end(), [&](const auto& upload) {
        return holds(*upload, connection, uploads.audioFile, uploads.throughCaching, uploads.ownReceipt,
                     receipts);
    });
}

void AudioTransfers::stopCaching(const std::string& audioFile) {
    for (const auto& upload : m_uploads) {
        if (upload->audioFile == audioFile) {
            upload->cachingLeftOut = true;
            if (upload->cachingStop) {
                upload->cachingStop->store(true);
            }
        }
    }
}

void AudioTransfers::itemDeleted(const std::string& audioFile) {
    for (Transfer* transfer : {m_announced.get(), m_running.get()}) {
        if (transfer && transfer->item && transfer->item->audioFile == audioFile) {
            transfer->item->deleted->store(true);
        }
    }
}

// ---- The data port's questions and ends ----

bool AudioTransfers::AllowTransfer(const std::string& strRef, bool bSend) {
    if (!m_announced || m_announced->reference != strRef || (m_announced->item != nullptr) == bSend) {
        DebugLog(std::string("Refused a data-port ") + (bSend ? "download" : "upload") + " of " + strRef +
                 " that was not announced");
        return false;
    }
    m_window.stop();
    m_running = std::move(m_announced);
    if (m_running->item) {
        m_uploads.push_back(m_running->item);
    }
    return true;
}

void AudioTransfers::GetRefType(const std::string&, int32_t& eRefType) {
    eRefType = drtFile;
}

void AudioTransfers::GetRefData(const std::string&, bool bIsUpload, std::string& strData) {
    // A download's file was opened at its announcement (OpenSendFile); an upload lands in a file of its own,
    // never over a cache file that may be on its way out.
    if (!bIsUpload && m_running && m_running->item) {
        strData = m_tools.cache.uploadFile();
        m_running->item->received = strData;
        DebugLog("strData = " + strData);
    }
}

FileHandle AudioTransfers::OpenSendFile(const std::string&) {
    return m_running ? std::move(m_running->file) : FileHandle();
}

void AudioTransfers::DataReceived(const std::string&, const std::string& strData, bool& bDeleteFile) {
    if (!m_running || !m_running->item) {
        return;
    }
    // The received file is the upload's now: it goes once stored, and after a failure too.
    bDeleteFile = false;
    const std::shared_ptr<Upload> upload = endRunning()->item;
    upload->received = strData;
    upload->stage = Upload::Stage::Storing;
    convert(upload);
    m_tools.uploadsChanged();
}

void AudioTransfers::DataSent(const std::string& strRef) {
    if (!m_channel.hasObjects() || !m_channel.playout().IsValidHDRef(strRef)) {
        return;
    }
    DebugLog("Client received cart " + strRef + " successfully");
    if (!m_channel.settings().AllowServerToCacheCarts) {
        DebugLog("We're not allowed to cache files so delete the conversions");
        if (const std::string audioFile = m_channel.playout().AudioFilePath(strRef, 0); !audioFile.empty()) {
            m_tools.cache.remove(audioFile);
        }
    }
}

void AudioTransfers::ConnectionClose() {
    // An upload whose connection ended without its data being taken (cut off at its limit, or no file to
    // receive it in) did not complete.
    if (const std::unique_ptr<Transfer> ended = endRunning(); ended && ended->item) {
        finish(ended->item, false, ended->item->failed("The upload did not complete."));
    }
    connectionEnded();
}

void AudioTransfers::ConnectionFail(const std::string& strReason) {
    if (const std::unique_ptr<Transfer> ended = endRunning()) {
        if (ended->item) {
            finish(ended->item, false, ended->item->failed("The upload did not complete. " + strReason));
        } else {
            // A download that breaks off is the operator's to know as an upload's is.
            DebugLog("The download of " + ended->reference + " did not complete: " + strReason, dbmNormal);
            m_channel.events().ClipdeckOperation(
                caDownload, false, "Attempt to download cart " + ended->reference + " failed.  " + strReason);
        }
    }
    connectionEnded();
}

// ---- An upload's work ----

void AudioTransfers::convert(const std::shared_ptr<Upload>& upload) {
    RoutineTrace trace(std::string(kClass) + "convert");
    const std::string ref = upload->reference;
    const std::string received = upload->received;
    if (!m_channel.hasObjects()) {
        trace.exit("clsSettings or clsPlayoutSys is nothing");
        removeQuietly(received);
        finish(upload, false, upload->failed("Unable to de-compress the audio."));
        return;
    }
    if (!m_channel.playout().IsValidHDRef(ref)) {
        removeQuietly(received);
        finish(upload, false, upload->failed("The HD Ref is invalid."));
        return;
    }
    // Its caching is asked for now, as the upload arrived: a cancel of the channel's compressor sent after it
    // reaches it, and a delete of its item sent while it arrived has left it out.
    if (m_channel.settings().AllowServerToCacheCarts) {
        upload->cachingStop = m_tools.compressionStop();
        if (upload->cachingLeftOut) {
            upload->cachingStop->store(true);
        }
    }
    const auto uploadFormat = gAudioSettings ? gAudioSettings->UploadFormat() : nullptr;
    std::shared_ptr<AudioFormat> format = uploadFormat ? uploadFormat->Clone() : nullptr;
    tyFileTimes times;
    times.Write = DateTimeUtility.DateToFileTime(upload->modified);
    const std::string audioFile = upload->audioFile;
    const std::string cacheFile = audioFile.empty() ? std::string() : m_tools.cache.file(audioFile);
    const auto deleted = upload->deleted;
    struct Result {
        Outcome outcome = Failed;
        std::string failure;
        // A format the server does not take, named in the refusal.
        std::string unaccepted;
        // The conversion could not be written: the disk of the audio store is full.
        bool diskFull = false;
    };
    auto result = std::make_shared<Result>();
    cCopyAudioFileNCT& copier = m_tools.copier;
    // Off the event loop's thread, on values copied now. An upload received whole is stored whatever comes
    // meanwhile (a close, a cancel, a shut-down); only a delete of its item stops it before it begins.
    m_tools.work.submit(
        [=, &copier](AudioWorkQueue::Job&) {
            if (deleted->load()) {
                result->outcome = Deleted;
            } else if (std::string reason; !IsCompleteAudioFile(received, reason, &result->unaccepted)) {
                // A cut-off upload arrives as a finished one would; only a whole file may replace the audio.
                result->failure = "The uploaded file is not whole: " + reason;
            } else if (audioFile.empty()) {
                result->failure = "The item has no audio file to write";
            } else if (!format) {
                result->failure = "No upload format is set";
            } else {
                float start = -1;
                float end = -1;
                std::shared_ptr<AudioFormat> target = format;
                // The copy engine writes beside the item's file and renames over it only when complete, so a
                // failed conversion keeps the old audio.
                const int32_t code = copier.CopyAudioFile(received, audioFile, target, start, end, false);
                if (code != 0) {
                    result->failure =
                        "Conversion failed: " + std::to_string(code) + " " + copier.GetLastErrorDescription();
                    const std::string& written = copier.LastWriteFailure();
                    result->diskFull = written.find(std::strerror(ENOSPC)) != std::string::npos;
                    if (!written.empty()) {
                        result->failure += ": " + written;
                    }
                } else {
                    result->outcome = Stored;
                    bool set = false;
                    FileUtility.SetFileTimes(audioFile, times, set);
                    // The old conversions are of the old audio.
                    AudioCache::removeFiles(cacheFile);
                }
            }
            removeQuietly(received);
            return result->outcome == Stored;
        },
        [this, upload, result](bool) {
            guardedCall("AudioTransfers::UploadSaved", [&] {
                converted(upload, result->outcome, result->failure, result->unaccepted, result->diskFull);
            });
        },
        true);
}

void AudioTransfers::converted(const std::shared_ptr<Upload>& upload, int outcome, const std::string& failure,
                               const std::string& unaccepted, bool diskFull) {
    const std::string& ref = upload->reference;
    if (outcome == Deleted) {
        finish(upload, false, upload->failed("The item was deleted."));
        return;
    }
    if (outcome == Failed) {
        DebugLog(failure, dbmNormal);
        // A full disk is no fault of the audio; what was found, where it is a format the server does not
        // take, tells it from a damaged file.
        const std::string unknown =
            unaccepted.empty() ? std::string()
                               : " The audio format (" + unaccepted + ") is not one the server accepts.";
        finish(upload, false,
               upload->failed(diskFull ? "The disk of the audio store is full."
                                       : "Unable to de-compress the audio." + unknown));
        return;
    }
    const bool stopped = upload->cachingLeftOut || (upload->cachingStop && upload->cachingStop->load());
    if (m_channel.hasObjects() && m_channel.settings().AllowServerToCacheCarts && !stopped &&
        !upload->audioFile.empty()) {
        cache(upload);
        return;
    }
    finish(upload, true, "Uploaded new audio for HD Ref " + ref);
}

void AudioTransfers::cache(const std::shared_ptr<Upload>& upload) {
    const auto item = m_channel.playout().GetHDItem(upload->reference, 1);
    if (!item) {
        finish(upload, true, "Uploaded new audio for HD Ref " + upload->reference);
        return;
    }
    // The whole item and both parts, stamped with the new audio's time: an item is current only with all
    // three, so the next download sends them without compressing. Nobody waits for it, so it gives way to
    // work somebody waits for (a download's compression); a failure leaves the upload saved.
    const AudioCache::Making making = m_tools.cache.making(*item);
    if (!upload->cachingStop) {
        upload->cachingStop = m_tools.compressionStop();
    }
    const auto stop = upload->cachingStop;
    upload->stage = Upload::Stage::Caching;
    cAudioCompress& compressor = m_tools.compressor;
    m_tools.work.submit(
        [making, stop, &compressor](AudioWorkQueue::Job& job) {
            return AudioCache::make(making, compressor, job, stop);
        },
        [this, upload](bool) {
            guardedCall("AudioTransfers::UploadCached",
                        [&] { finish(upload, true, "Uploaded new audio for HD Ref " + upload->reference); });
        },
        false, AudioWorkQueue::Priority::Background);
    // Stored: what waited only for that goes on.
    m_tools.uploadsChanged();
}

void AudioTransfers::finish(const std::shared_ptr<Upload>& upload, bool ok, const std::string& row) {
    std::erase(m_uploads, upload);
    m_channel.events().ClipdeckOperation(caUpload, ok, row);
    m_tools.uploadsChanged();
}
