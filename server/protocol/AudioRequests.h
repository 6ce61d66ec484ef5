#pragma once

#include "server/general/FileHandle.h"

#include <cstdint>
#include <string>

class Request;

// The audio requests: an item's information and audio, saving an item and taking its new audio, deleting
// it, its references, its time of change and its notes.
class AudioRequests {
public:
    static void onGetAudio(Request& request);
    static void onDeleteHDItem(Request& request);
    static void onNewAudio(Request& request);
    static void onIsHDRefValid(Request& request);
    static void onGetHDModified(Request& request);
    static void onGetHDReference(Request& request);
    static void onCancelCompress(Request& request);
    static void onGetHDItemNotes(Request& request);

private:
    // False, replied and told to the host, when the reference names no audio item.
    static bool validReference(Request& request, const std::string& reference);
    static void replyUnavailable(Request& request, const std::string& hdref, const std::string& reason);
    // The rest of a preparing HUBC_GETAUDIO once the cache is made (or could not be: no file): the data port
    // and the reply.
    static void announceDownload(Request& request, const std::string& reference, int32_t part,
                                 FileHandle file, std::string list);
};
