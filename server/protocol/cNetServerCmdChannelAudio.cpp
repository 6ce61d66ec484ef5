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
#include "server/protocol/EventPump.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/frmSocket.h"
#include "server/settings/cHUBServerSettings.h"

#include <QCoreApplication>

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

// The events of one CacheHDItem call: passed on to whoever listened before, and a cancel added when a
// nested call has taken the item over.
class CallEvents : public cAudioCompressEvents {
public:
    CallEvents(cAudioCompressEvents* next, const bool& takenOver) : m_next(next), m_takenOver(takenOver) {}
    cAudioCompressEvents* next() const { return m_next; }
    void CompressStarted() override {
        if (m_next) {
            m_next->CompressStarted();
        }
    }
    void CompressProgress(int32_t iPrg, bool& bCancel) override {
        if (m_next) {
            m_next->CompressProgress(iPrg, bCancel);
        }
        bCancel = bCancel || m_takenOver;
    }
    void CompressFinished() override {
        if (m_next) {
            m_next->CompressFinished();
        }
    }
    void DeCompressStarted() override {
        if (m_next) {
            m_next->DeCompressStarted();
        }
    }
    void DeCompressProgress(int32_t iPrg, bool& bCancel) override {
        if (m_next) {
            m_next->DeCompressProgress(iPrg, bCancel);
        }
    }
    void DeCompressFinished() override {
        if (m_next) {
            m_next->DeCompressFinished();
        }
    }

private:
    cAudioCompressEvents* m_next;
    const bool& m_takenOver;
};

} // namespace

void cNetServerCmdChannel::initialiseAudio() {
    clsDataChannel = std::make_unique<cNetDataChannel>();
    clsDataChannel->setEvents(&m_dataEvents);
    clsCompressor = std::make_unique<cAudioCompress>();
    clsCompressor->setEvents(&m_compressorEvents);
    clsCompressor->WMAPrxFile = App().Path + "/hub.prx";
    clsAudioCopy = std::make_unique<cCopyAudioFileNCT>();
    connect(&tmrKeepAlive(), &QTimer::timeout, this,
            [this] { guardedCall("cNetServerCmdChannel::tmrKeepAlive", [this] { onKeepAlive(); }); });
    m_transferWindow.setSingleShot(true);
    connect(&m_transferWindow, &QTimer::timeout, this,
            [this] { guardedCall("cNetServerCmdChannel::TransferWindow", [this] { endTransferWindow(); }); });
}

void cNetServerCmdChannel::terminateAudio() {
    m_transferWindow.stop();
    tmrKeepAlive().stop();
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
    if (!o.PlayoutSys->IsValidHDRef(strRef)) {
        o.events().ClipdeckOperation(caUpload, false,
                                     "Failed to save uploaded audio.  HD Ref " + strRef + " is invalid");
        return;
    }
    // A cut-off upload arrives as a finished one would; only a whole file may replace the item's audio.
    if (std::string reason; !IsCompleteAudioFile(strData, reason)) {
        DebugLog("The uploaded file is not whole: " + reason, dbmNormal);
        o.events().ClipdeckOperation(caUpload, false,
                                     "Failed to save uploaded audio for HD Ref " + strRef +
                                         ". Unable to de-compress the audio.");
        return;
    }
    const std::string audioFile = o.PlayoutSys->AudioFilePath(strRef, 0);
    auto uploadFormat = gAudioSettings ? gAudioSettings->UploadFormat() : nullptr;
    float start = -1;
    float end = -1;
    // The copy engine writes beside the item's file and renames over it only when complete, so a failed
    // conversion keeps the old audio.
    const int32_t code =
        audioFile.empty() || !uploadFormat
            ? -1
            : o.clsAudioCopy->CopyAudioFile(strData, audioFile, uploadFormat, start, end, false);
    if (code != 0) {
        DebugLog("Conversion failed: " + std::to_string(code) + " " +
                 o.clsAudioCopy->GetLastErrorDescription());
        o.events().ClipdeckOperation(caUpload, false,
                                     "Failed to save uploaded audio for HD Ref " + strRef +
                                         ". Unable to de-compress the audio.");
        return;
    }
    tyFileTimes times;
    times.Write = DateTimeUtility.DateToFileTime(o.dtUploadModified);
    bool ok = false;
    FileUtility.SetFileTimes(audioFile, times, ok);
    // The old conversions are of the old audio.
    o.deleteCacheFiles(audioFile);
    if (o.Settings->AllowServerToCacheCarts) {
        // The whole item and both parts, stamped with the new audio's time: an item is current only with
        // all three, so the next download sends them without compressing. A failure leaves the upload saved.
        o.CacheHDItem(strRef, nullptr);
    }
    o.events().ClipdeckOperation(caUpload, true, "Uploaded new audio for HD Ref " + strRef);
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

void cNetServerCmdChannel::CompressorEvents::CompressProgress(int32_t iPrg, bool& bCancel) {
    auto& o = m_owner;
    if (iPrg != o.lLastCompressPercent) {
        o.bKeepAliveCompress = true;
        o.lKeepAlivePercent = iPrg;
        pumpOnce();
    }
    bCancel = o.bCancelCompress;
    o.lLastCompressPercent = iPrg;
}

void cNetServerCmdChannel::CompressorEvents::DeCompressProgress(int32_t iPrg, bool&) {
    auto& o = m_owner;
    if (iPrg != o.lLastDecompressPercent) {
        o.bKeepAliveCompress = false;
        o.lKeepAlivePercent = iPrg;
        pumpOnce();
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
    const std::string& audioFile = item.AudioFileName;
    const FileTime source = writeTimeOf(audioFile);
    if (source == 0) {
        return false;
    }
    const std::string base = cacheBase(audioFile);
    const std::string ext = cacheExtension();
    // Every one of the three files, with the source's write time: a missing or older part is stale.
    for (const char* part : {"", "_intro", "_extro"}) {
        if (writeTimeOf(base + part + ext) != source) {
            return false;
        }
    }
    // The parts are cut at the item's points: points changed since make them stale too.
    std::ifstream in(base + kCutPointsExtension, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in && text.str() == cutPointsText(item);
}

void cNetServerCmdChannel::recordCutPoints(const HDItem& item) const {
    const std::string path = cacheBase(item.AudioFileName) + kCutPointsExtension;
    const std::string temp = makeTempSibling(path);
    if (temp.empty()) {
        return;
    }
    bool written = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << cutPointsText(item);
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

void cNetServerCmdChannel::deleteCacheFiles(const std::string& audioFile) const {
    if (audioFile.empty()) {
        return;
    }
    const std::string base = cacheBase(audioFile);
    const std::string ext = cacheExtension();
    for (const char* part : {"", "_intro", "_extro"}) {
        removeFile(base + part + ext);
    }
    removeFile(base + kCutPointsExtension);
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

bool cNetServerCmdChannel::CacheHDItem(const std::string& HDRef, cAudioCompress* clsExternalCompressor) {
    RoutineTrace trace(std::string(kClass) + "CacheHDItem");
    DebugLog("HDRef = " + HDRef);
    DebugLog(clsExternalCompressor ? "Using an external compressor" : "Using our own compressor");
    const auto item = cacheItem(HDRef, trace);
    if (!item) {
        return false;
    }
    const std::string source = item->AudioFileName;
    if (cacheIsCurrent(*item)) {
        DebugLog("The cache is current");
        return true;
    }
    const std::string base = cacheBase(source);
    const std::string ext = cacheExtension();

    // A compression of this item further out on the stack (a download and a pre-seed meeting) stops at its
    // next block and takes this one's result: only one output of an item is ever written at a time.
    for (Compression* running : m_compressions) {
        if (running->base == base) {
            running->takenOver = true;
        }
    }
    Compression job{base, false};
    m_compressions.push_back(&job);
    cAudioCompress* compressor = clsExternalCompressor ? clsExternalCompressor : clsCompressor.get();
    cAudioCompressEvents* previous = compressor->eventSink();
    // A compressor already inside an outer call: its owner's events, not the outer call's cancel.
    auto* outer = dynamic_cast<CallEvents*>(previous);
    CallEvents callEvents(outer ? outer->next() : previous, job.takenOver);
    compressor->setEvents(&callEvents);

    // The times of the audio that is compressed: audio replaced meanwhile must leave the result stale.
    tyFileTimes times;
    FileUtility.GetFileTimes(source, times);
    bCancelCompress = false;
    const auto profile = Settings->SongFormat();
    bool ok = compressor->CompressFile(source, base + ext, profile ? profile->WMAProfileNumber() : 2, true,
                                       item->Intro, item->Extro);
    compressor->setEvents(previous);
    m_compressions.pop_back();
    if (job.takenOver) {
        ok = cacheIsCurrent(*item);
        DebugLog(std::string("Another call made the cache: ") + (ok ? "current" : "not current"));
    } else if (ok) {
        bool set = false;
        for (const char* part : {"", "_intro", "_extro"}) {
            FileUtility.SetFileTimes(base + part + ext, times, set);
        }
        recordCutPoints(*item);
    }
    DebugLog(std::string("Compression ") + (ok ? "succeeded" : "failed"));
    return ok;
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
