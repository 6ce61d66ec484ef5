#include "server/protocol/AudioRequests.h"

#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutError.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/AudioCache.h"
#include "server/general/krGeneral.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/RequestContext.h"

#include <memory>

#include <sys/stat.h>

namespace {

std::string modifiedText(const std::string& path) {
    tyFileTimes times;
    FileUtility.GetFileTimes(path, times);
    return GeneralUtility.DateToText(DateTimeUtility.FileTimeToDate(times.Write));
}

std::string lengthText(const std::string& path) {
    return std::to_string(static_cast<long long>(FileUtility.FileLength(path)));
}

} // namespace

void AudioRequests::replyUnavailable(const std::string& hdref, const std::string& reason,
                                     const std::string& strMsgID) {
    m_context.reply("HUBS_HDREFUNAVAIL", addQuoted(addQuoted("", "hdref", hdref), "reason", reason),
                    strMsgID);
}

bool AudioRequests::validReference(const std::string& reference, const std::string& strMsgID) {
    if (m_context.playout().IsValidHDRef(reference)) {
        return true;
    }
    replyUnavailable(reference, "Invalid Harddisk Reference", strMsgID);
    m_context.events().ClipdeckOperation(caDownload, false,
                                         "Attempt to retrieve cart information for " + reference +
                                             " failed.  Invalid Harddisk Reference");
    return false;
}

void AudioRequests::onGetAudio(const std::string& strParam, const std::string& strMsgID) {
    const std::string reference = m_context.param(strParam, "reference");
    const int32_t infolevel = leadingWholeNumber(m_context.param(strParam, "infolevel"));
    const bool prepare = m_context.param(strParam, "prepareaudio") == "1";
    int32_t part = leadingWholeNumber(m_context.param(strParam, "audiopart"));

    if (!validReference(reference, strMsgID)) {
        return;
    }
    // The keep-alive lines go out from here on while the audio is prepared, its waits included.
    if (prepare) {
        m_context.startKeepAlive(strMsgID);
    }
    // An upload of the item sent before this request is stored first: the item is described, and its audio
    // served, as the client left it. A preparation announces a download, which would cut the client's own
    // upload still coming: it waits for that too.
    if (m_context.waitForUploads(m_context.playout().AudioFilePath(reference, 0), false, prepare)) {
        return;
    }
    const auto item = m_context.playout().GetHDItem(reference, infolevel);
    if (!item) {
        replyUnavailable(reference, "Unable to retrieve harddisk item", strMsgID);
        m_context.events().ClipdeckOperation(caDownload, false,
                                             "Attempt to retrieve cart information for " + reference +
                                                 " failed.  Unable to retrieve harddisk item");
        return;
    }
    const std::string cacheFile = m_context.cacheFile(item->AudioFileName);
    std::string list = addQuoted("", "hditem", item->Serialise());
    list = addQuoted(list, "modified", modifiedText(item->AudioFileName));
    if (!prepare) {
        m_context.reply("HUBS_AUDIOREADY", addQuoted(list, "filelength", lengthText(cacheFile)), strMsgID);
        return;
    }
    if (part == 1 && item->Intro + 20 > item->Length) {
        part = -1;
    } else if (item->Extro - 20 < 0 && part == 4) {
        part = -1;
    } else if (part != 1 && part != 4) {
        // A part word no client sends is served as the whole item, never as a name of its own.
        part = -1;
    }

    // The compression runs off the event loop's thread; the request is handled again once it has ended, and
    // takes the part's file as it was made: that file is what the data port sends.
    FileHandle file;
    if (!m_context.prepareDownload(item->Reference, part, file)) {
        return;
    }
    announceDownload(reference, part, std::move(file), list, strMsgID);
}

void AudioRequests::announceDownload(const std::string& reference, int32_t part, FileHandle file,
                                     std::string list, const std::string& strMsgID) {
    // A client that left (or was dropped) while the audio was prepared gets nothing announced.
    if (m_context.clientLeft()) {
        m_context.stopKeepAlive();
        DebugLog("The client left while its audio was prepared");
        return;
    }
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        replyUnavailable(reference, "Unable to compress audio file", strMsgID);
        m_context.events().ClipdeckOperation(caDownload, false,
                                             "Attempt to download cart " + reference +
                                                 " failed.  Unable to compress audio file");
    } else {
        // The length of the very file the port will send.
        list = addQuoted(list, "filelength", std::to_string(static_cast<long long>(status.st_size)));
        list = addQuoted(list, "audiopart", std::to_string(part));
        if (m_context.announceDownload(reference, std::move(file))) {
            if (!m_context.reply("HUBS_AUDIOREADY", list, strMsgID)) {
                // The client never heard of the transfer: the port takes nothing.
                m_context.withdrawTransfer();
            }
        } else {
            replyUnavailable(reference, "Unable to listen on the data port", strMsgID);
            m_context.events().ClipdeckOperation(caDownload, false,
                                                 "Attempt to download cart " + reference +
                                                     " failed.  Unable to listen on the data port");
        }
    }
    m_context.stopKeepAlive();
}

void AudioRequests::onDeleteHDItem(const std::string& strParam, const std::string& strMsgID) {
    const std::string reference = m_context.param(strParam, "reference");
    if (!validReference(reference, strMsgID)) {
        return;
    }
    // Deleting an item is editing it: the same right as saving one.
    if (!m_context.libraries().CanEdit(reference, false)) {
        replyUnavailable(reference, "You do not have permissions to edit this audio item", strMsgID);
        m_context.events().ClipdeckOperation(caSaveItem, false,
                                             "Failed to delete HD Item " + reference + ". No permission");
        return;
    }
    // An upload of the item sent before the delete is stored first (its caching left out), and one still to
    // come stores nothing once the item is gone: nothing writes the item's audio back after its delete, and
    // its cache files go with it.
    const std::string audioFile = m_context.playout().AudioFilePath(reference, 0);
    m_context.stopUploadCaching(audioFile);
    if (m_context.waitForUploads(audioFile, true, false)) {
        return;
    }
    bool ok = false;
    try {
        ok = m_context.playout().DeleteHDItem(reference, true, true);
    } catch (const PlayoutError& e) {
        // A store that cannot be written deletes nothing, and the client hears so.
        DebugLog("DeleteHDItem failed: " + e.Description());
    }
    if (ok) {
        m_context.itemDeleted(audioFile);
    }
    m_context.reply("HUBS_HDITEMDELETED", addQuoted("", "result", ok ? "1" : "0"), strMsgID);
}

void AudioRequests::onNewAudio(const std::string& strParam, const std::string& strMsgID) {
    RoutineTrace trace("cNetServerCmdChannel::NewAudio");
    if (!gStationDatabase) {
        trace.exit("No station database");
        return;
    }
    auto item = std::make_shared<HDItem>();
    item->Deserialise(m_context.param(strParam, "hditem.serialisation"));
    int32_t infolevel = 0;
    if (!wholeNumber(m_context.param(strParam, "infolevel"), infolevel)) {
        trace.exit("infolevel is not a number");
        return;
    }
    const bool writecartchunk = m_context.flagParam(strParam, "writecartchunk");
    const std::string hdref = m_context.param(strParam, "hdref");

    const bool valid = m_context.playout().IsValidHDRef(hdref);
    const bool editable = m_context.libraries().CanEdit(hdref, false);
    if (!valid || !editable) {
        replyUnavailable(hdref,
                         valid ? "You do not have permissions to edit this audio item"
                               : "Invalid HD Item reference",
                         strMsgID);
        m_context.events().ClipdeckOperation(
            caSaveItem, false, "Failed to save changes to HD Item " + hdref + ". Invalid HD Reference");
        return;
    }
    // The client's upload before this one has come and is stored before another is announced: its last bytes
    // may still be on their way, and one client's uploads never pile up ahead of the next client's work. A
    // client that has closed announces nothing.
    if (!m_context.clientLeft() && m_context.waitForUploads("", false, true)) {
        return;
    }
    // A store that cannot be written (read-only, full, damaged) is a failed save like any other, with its
    // reason in the history.
    bool saved = false;
    std::string reason;
    try {
        saved = m_context.playout().SaveHDItem(hdref, item, infolevel, true, writecartchunk) == 0;
    } catch (const PlayoutError& e) {
        DebugLog("SaveHDItem failed: " + e.Description());
        reason = " The audio store failed: " + e.Description();
    }
    if (!saved) {
        replyUnavailable(hdref, "Failed to save the HD Item information", strMsgID);
        m_context.events().ClipdeckOperation(caSaveItem, false,
                                             "Failed to save changes to HD Item " + hdref + "." + reason);
        return;
    }
    m_context.events().ClipdeckOperation(caSaveItem, true, "Saved changes to HD Item " + hdref);
    // A client that has closed sends no audio: its item is saved, and nothing is announced.
    if (m_context.clientLeft()) {
        return;
    }
    tyDateTime modified;
    // A time the client wrote in a form we cannot read stamps the present.
    const Date stamp = DateTimeUtility.ParseDateTime(m_context.param(strParam, "modified"), modified)
                           ? DateTimeUtility.DateTimeToDate(modified)
                           : DateTimeUtility.Now();
    if (!m_context.announceUpload(hdref, m_context.playout().AudioFilePath(hdref, 0), stamp)) {
        replyUnavailable(hdref, "Unable to listen on the data port", strMsgID);
        m_context.events().ClipdeckOperation(caUpload, false,
                                             "Failed to upload new audio file for HD Item " + hdref +
                                                 ". Unable to starting listening for a data connection.");
        return;
    }
    if (!m_context.reply("HUBS_SENDAUDIO", "", strMsgID)) {
        m_context.withdrawTransfer();
    }
}

void AudioRequests::onIsHDRefValid(const std::string& strParam, const std::string& strMsgID) {
    const std::string hdref = m_context.param(strParam, "hdref");
    const auto bound = [&](const char* name) {
        const std::string text = m_context.param(strParam, name);
        return AnsiText::trim(text) == "\"\"" ? std::string() : text;
    };
    const std::string startref = bound("startref");
    const std::string endref = bound("endref");
    const bool valid = !AnsiText::trim(startref).empty() && !AnsiText::trim(endref).empty()
                           ? m_context.playout().IsValidHDRefInRange(hdref, startref, endref)
                           : m_context.playout().IsValidHDRef(hdref);
    m_context.reply(valid ? "HUBS_HDREFVALID" : "HUBS_HDREFINVALID", "", strMsgID);
}

void AudioRequests::onGetHDModified(const std::string& strParam, const std::string& strMsgID) {
    const std::string hdref = m_context.param(strParam, "hdref");
    if (!m_context.playout().IsValidHDRef(hdref)) {
        replyUnavailable(hdref, "Invalid HD Reference", strMsgID);
        return;
    }
    const std::string path = m_context.playout().AudioFilePath(hdref, 0);
    // The time of the audio as the client's upload before this request left it.
    if (m_context.waitForUploads(path, false, false)) {
        return;
    }
    if (path.empty() || !FileUtility.FileExists(path)) {
        replyUnavailable(hdref, "No Audio File", strMsgID);
        return;
    }
    m_context.reply("HUBS_HDMODIFIED", addQuoted("", "date", modifiedText(path)), strMsgID);
}

void AudioRequests::onGetHDReference(const std::string& strParam, const std::string& strMsgID) {
    std::string reference = m_context.param(strParam, "reference");
    const std::string action = AnsiText::lower(m_context.param(strParam, "action"));
    if (action == "first") {
        reference = m_context.playout().FirstHDRef(reference);
    } else if (action == "firstempty") {
        reference = m_context.playout().FirstEmptyHDRef(reference);
    } else if (action == "firstused") {
        reference = m_context.playout().FirstUsedHDRef(reference);
    } else if (action == "last") {
        reference = m_context.playout().LastHDRef(reference);
    } else if (action == "next") {
        reference = m_context.playout().NextHDRef(reference);
    } else if (action == "previous") {
        reference = m_context.playout().PreviousHDRef(reference);
    }
    m_context.reply("HUBS_SENDHDREFERENCE", addQuoted("", "reference", reference), strMsgID);
}

void AudioRequests::onGetHDItemNotes(const std::string& strParam, const std::string& strMsgID) {
    const std::string reference = m_context.param(strParam, "reference");
    if (gStationDatabase && m_context.playout().IsValidHDRef(reference)) {
        m_context.reply(
            "HUBS_HDITEMNOTES",
            addQuoted(addQuoted("", "HDRef", reference), "Notes", m_context.playout().GetNotes(reference)),
            strMsgID);
        return;
    }
    m_context.reply("HUBS_HDREFINVALID", "", strMsgID);
}

void AudioRequests::onCancelCompress(const std::string&, const std::string&) {
    m_context.cancelCompress();
}
