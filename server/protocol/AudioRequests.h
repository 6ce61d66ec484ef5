#pragma once

#include "server/general/FileHandle.h"

#include <cstdint>
#include <string>

class RequestContext;

// The audio requests: an item's information and audio, saving an item and taking its new audio, deleting
// it, its references, its time of change and its notes.
class AudioRequests {
public:
    explicit AudioRequests(RequestContext& context) : m_context(context) {}

    void onGetAudio(const std::string& strParam, const std::string& strMsgID);
    void onDeleteHDItem(const std::string& strParam, const std::string& strMsgID);
    void onNewAudio(const std::string& strParam, const std::string& strMsgID);
    void onIsHDRefValid(const std::string& strParam, const std::string& strMsgID);
    void onGetHDModified(const std::string& strParam, const std::string& strMsgID);
    void onGetHDReference(const std::string& strParam, const std::string& strMsgID);
    void onCancelCompress(const std::string& strParam, const std::string& strMsgID);
    void onGetHDItemNotes(const std::string& strParam, const std::string& strMsgID);

private:
    // False, replied and told to the host, when the reference names no audio item.
    bool validReference(const std::string& reference, const std::string& strMsgID);
    void replyUnavailable(const std::string& hdref, const std::string& reason, const std::string& strMsgID);
    // The rest of a preparing HUBC_GETAUDIO once the cache is made (or could not be: no file): the data port
    // and the reply.
    void announceDownload(const std::string& reference, int32_t part, FileHandle file, std::string list,
                          const std::string& strMsgID);

    RequestContext& m_context;
};
