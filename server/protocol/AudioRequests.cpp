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
#include "server/protocol/Request.h"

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

void AudioRequests::replyUnavailable(Request& request, const std::string& hdref, const std::string& reason) {
    request.reply("HUBS_HDREFUNAVAIL", addQuoted(addQuoted("", "hdref", hdref), "reason", reason));
}

bool AudioRequests::validReference(Request& request, const std::string& reference) {
    if (request.playout().IsValidHDRef(reference)) {
        return true;
    }
    replyUnavailable(request, reference, "Invalid Harddisk Reference");
    request.events().ClipdeckOperation(caDownload, false,
                                       "Attempt to retrieve cart information for " + reference +
                                           " failed.  Invalid Harddisk Reference");
    return false;
}

void AudioRequests::onGetAudio(Request& request) {
    const std::string reference = request.param("reference");
    const int32_t infolevel = leadingWholeNumber(request.param("infolevel"));
    const bool prepare = request.param("prepareaudio") == "1";
    int32_t part = leadingWholeNumber(request.param("audiopart"));

    if (!validReference(request, reference)) {
        return;
    }
    // The keep-alive lines go out from here on while the audio is prepared, its waits included.
    if (prepare) {
        request.startKeepAlive();
    }
    // An upload of the item sent before this request is stored first: the item is described, and its audio
    // served, as the client left it. A preparation announces a download, which would cut the client's own
    // upload still coming: it waits for that too.
    if (request.waitForUploads(request.playout().AudioFilePath(reference, 0), false, prepare)) {
        return;
    }
    const auto item = request.playout().GetHDItem(reference, infolevel);
    if (!item) {
        replyUnavailable(request, reference, "Unable to retrieve harddisk item");
        request.events().ClipdeckOperation(caDownload, false,
                                           "Attempt to retrieve cart information for " + reference +
                                               " failed.  Unable to retrieve harddisk item");
        return;
    }
    const std::string cacheFile = request.cacheFile(item->AudioFileName);
    std::string list = addQuoted("", "hditem", item->Serialise());
    list = addQuoted(list, "modified", modifiedText(item->AudioFileName));
    if (!prepare) {
        request.reply("HUBS_AUDIOREADY", addQuoted(list, "filelength", lengthText(cacheFile)));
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
    if (!request.prepareDownload(item->Reference, part, file)) {
        return;
    }
    announceDownload(request, reference, part, std::move(file), list);
}

void AudioRequests::announceDownload(Request& request, const std::string& reference, int32_t part,
                                     FileHandle file, std::string list) {
    // A client that left (or was dropped) while the audio was prepared gets nothing announced.
    if (request.clientLeft()) {
        request.stopKeepAlive();
        DebugLog("The client left while its audio was prepared");
        return;
    }
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        replyUnavailable(request, reference, "Unable to compress audio file");
        request.events().ClipdeckOperation(caDownload, false,
                                           "Attempt to download cart " + reference +
                                               " failed.  Unable to compress audio file");
    } else {
        // The length of the very file the port will send.
        list = addQuoted(list, "filelength", std::to_string(static_cast<long long>(status.st_size)));
        list = addQuoted(list, "audiopart", std::to_string(part));
        if (request.announceDownload(reference, std::move(file))) {
            if (!request.reply("HUBS_AUDIOREADY", list)) {
                // The client never heard of the transfer: the port takes nothing.
                request.withdrawTransfer();
            }
        } else {
            replyUnavailable(request, reference, "Unable to listen on the data port");
            request.events().ClipdeckOperation(caDownload, false,
                                               "Attempt to download cart " + reference +
                                                   " failed.  Unable to listen on the data port");
        }
    }
    request.stopKeepAlive();
}

void AudioRequests::onDeleteHDItem(Request& request) {
    const std::string reference = request.param("reference");
    if (!validReference(request, reference)) {
        return;
    }
    // Deleting an item is editing it: the same right as saving one.
    if (!request.libraries().CanEdit(reference, false)) {
        replyUnavailable(request, reference, "You do not have permissions to edit this audio item");
        request.events().ClipdeckOperation(caSaveItem, false,
                                           "Failed to delete HD Item " + reference + ". No permission");
        return;
    }
    // An upload of the item sent before the delete is stored first (its caching left out), and one still to
    // come stores nothing once the item is gone: nothing writes the item's audio back after its delete, and
    // its cache files go with it.
    const std::string audioFile = request.playout().AudioFilePath(reference, 0);
    request.stopUploadCaching(audioFile);
    if (request.waitForUploads(audioFile, true, false)) {
        return;
    }
    bool ok = false;
    try {
        ok = request.playout().DeleteHDItem(reference, true, true);
    } catch (const PlayoutError& e) {
        // A store that cannot be written deletes nothing, and the client hears so.
        DebugLog("DeleteHDItem failed: " + e.Description());
    }
    if (ok) {
        request.itemDeleted(audioFile);
    }
    request.reply("HUBS_HDITEMDELETED", addQuoted("", "result", ok ? "1" : "0"));
}

void AudioRequests::onNewAudio(Request& request) {
    RoutineTrace trace("cNetServerCmdChannel::NewAudio");
    if (!gStationDatabase) {
        trace.exit("No station database");
        return;
    }
    auto item = std::make_shared<HDItem>();
    item->Deserialise(request.param("hditem.serialisation"));
    int32_t infolevel = 0;
    if (!wholeNumber(request.param("infolevel"), infolevel)) {
        trace.exit("infolevel is not a number");
        return;
    }
    const bool writecartchunk = request.flagParam("writecartchunk");
    const std::string hdref = request.param("hdref");

    const bool valid = request.playout().IsValidHDRef(hdref);
    const bool editable = request.libraries().CanEdit(hdref, false);
    if (!valid || !editable) {
        replyUnavailable(request, hdref,
                         valid ? "You do not have permissions to edit this audio item"
                               : "Invalid HD Item reference");
        request.events().ClipdeckOperation(
            caSaveItem, false, "Failed to save changes to HD Item " + hdref + ". Invalid HD Reference");
        return;
    }
    // The client's upload before this one has come and is stored before another is announced: its last bytes
    // may still be on their way, and one client's uploads never pile up ahead of the next client's work. A
    // client that has closed announces nothing.
    if (!request.clientLeft() && request.waitForUploads("", false, true)) {
        return;
    }
    // A store that cannot be written (read-only, full, damaged) is a failed save like any other, with its
    // reason in the history.
    bool saved = false;
    std::string reason;
    try {
        saved = request.playout().SaveHDItem(hdref, item, infolevel, true, writecartchunk) == 0;
    } catch (const PlayoutError& e) {
        DebugLog("SaveHDItem failed: " + e.Description());
        reason = " The audio store failed: " + e.Description();
    }
    if (!saved) {
        replyUnavailable(request, hdref, "Failed to save the HD Item information");
        request.events().ClipdeckOperation(caSaveItem, false,
                                           "Failed to save changes to HD Item " + hdref + "." + reason);
        return;
    }
    request.events().ClipdeckOperation(caSaveItem, true, "Saved changes to HD Item " + hdref);
    // A client that has closed sends no audio: its item is saved, and nothing is announced.
    if (request.clientLeft()) {
        return;
    }
    tyDateTime modified;
    // A time the client wrote in a form we cannot read stamps the present.
    const Date stamp = DateTimeUtility.ParseDateTime(request.param("modified"), modified)
                           ? DateTimeUtility.DateTimeToDate(modified)
                           : DateTimeUtility.Now();
    if (!request.announceUpload(hdref, request.playout().AudioFilePath(hdref, 0), stamp)) {
        replyUnavailable(request, hdref, "Unable to listen on the data port");
        request.events().ClipdeckOperation(caUpload, false,
                                           "Failed to upload new audio file for HD Item " + hdref +
                                               ". Unable to starting listening for a data connection.");
        return;
    }
    if (!request.reply("HUBS_SENDAUDIO", "")) {
        request.withdrawTransfer();
    }
}

void AudioRequests::onIsHDRefValid(Request& request) {
    const std::string hdref = request.param("hdref");
    const auto bound = [&](const char* name) {
        const std::string text = request.param(name);
        return AnsiText::trim(text) == "\"\"" ? std::string() : text;
    };
    const std::string startref = bound("startref");
    const std::string endref = bound("endref");
    const bool valid = !AnsiText::trim(startref).empty() && !AnsiText::trim(endref).empty()
                           ? request.playout().IsValidHDRefInRange(hdref, startref, endref)
                           : request.playout().IsValidHDRef(hdref);
    request.reply(valid ? "HUBS_HDREFVALID" : "HUBS_HDREFINVALID", "");
}

void AudioRequests::onGetHDModified(Request& request) {
    const std::string hdref = request.param("hdref");
    if (!request.playout().IsValidHDRef(hdref)) {
        replyUnavailable(request, hdref, "Invalid HD Reference");
        return;
    }
    const std::string path = request.playout().AudioFilePath(hdref, 0);
    // The time of the audio as the client's upload before this request left it.
    if (request.waitForUploads(path, false, false)) {
        return;
    }
    if (path.empty() || !FileUtility.FileExists(path)) {
        replyUnavailable(request, hdref, "No Audio File");
        return;
    }
    request.reply("HUBS_HDMODIFIED", addQuoted("", "date", modifiedText(path)));
}

void AudioRequests::onGetHDReference(Request& request) {
    std::string reference = request.param("reference");
    const std::string action = AnsiText::lower(request.param("action"));
    if (action == "first") {
        reference = request.playout().FirstHDRef(reference);
    } else if (action == "firstempty") {
        reference = request.playout().FirstEmptyHDRef(reference);
    } else if (action == "firstused") {
        reference = request.playout().FirstUsedHDRef(reference);
    } else if (action == "last") {
        reference = request.playout().LastHDRef(reference);
    } else if (action == "next") {
        reference = request.playout().NextHDRef(reference);
    } else if (action == "previous") {
        reference = request.playout().PreviousHDRef(reference);
    }
    request.reply("HUBS_SENDHDREFERENCE", addQuoted("", "reference", reference));
}

void AudioRequests::onGetHDItemNotes(Request& request) {
    const std::string reference = request.param("reference");
    if (gStationDatabase && request.playout().IsValidHDRef(reference)) {
        request.reply("HUBS_HDITEMNOTES", addQuoted(addQuoted("", "HDRef", reference), "Notes",
                                                    request.playout().GetNotes(reference)));
        return;
    }
    request.reply("HUBS_HDREFINVALID", "");
}

void AudioRequests::onCancelCompress(Request& request) {
    request.cancelCompressions();
}
