#pragma once

#include "platform/utility/tyDateTime.h"
#include "server/general/FileHandle.h"

#include <cstdint>
#include <string>

class cHUBServerSettings;
class cNetServerCmdChannelEvents;
class DirectoryInterface;
class LogItemHolds;
class PlayoutAudio;
class Request;
class TavonaLibraries;
class WaitingRequest;

// What a request, the holds and the transfers may use of the command channel, which implements it: replies
// checked against the connection, the host's events, the station objects, the login state, the holds, the
// waiting unit, the audio cache and the transfers.
class RequestChannel {
public:
    // The connected client's connection: each accepted one has its own number.
    virtual uint64_t connection() const = 0;
    // The address of the client on the command connection; "" without one.
    virtual std::string remoteAddress() const = 0;
    // A reply of the request, with its message id: it goes only to the connection the request came on, while
    // that is connected. params are the text between the quotes of "params=", already escaped as the line
    // carries them when escaped is set.
    virtual bool reply(const Request& request, const std::string& strMsg, const std::string& params,
                       bool escaped) = 0;
    virtual cNetServerCmdChannelEvents& events() = 0;

    // The settings and the playout system's audio interface are both set.
    virtual bool hasObjects() const = 0;
    virtual cHUBServerSettings& settings() = 0;
    virtual PlayoutAudio& playout() = 0;
    virtual DirectoryInterface& directory() = 0;
    virtual TavonaLibraries& libraries() = 0;

    // A logged-in client that is logged out has the grace time again.
    virtual void logOut() = 0;
    // Tells the host of the request's login attempt and replies: reason 0 logs the client in. A login of a
    // client that has gone decides only whether its later changes are carried out.
    virtual void decideLogin(const Request& request, const std::string& username, int32_t reason) = 0;

    virtual LogItemHolds& holds() = 0;

    // The unit where the one request that cannot be answered yet waits; the waits for the channel's own work
    // follow. A request that waits is handled again once its wait is over.
    virtual WaitingRequest& waiting() = 0;
    // The request waits until the uploads it follows are stored; false when there are none.
    virtual bool waitForUploads(const Request& request, const std::string& audioFile, bool throughCaching,
                                bool ownReceipt) = 0;
    // Makes the item's cache current for the request and opens the part it serves into file; false when the
    // request waits for the compression. No file when the cache could not be made.
    virtual bool prepareDownload(const Request& request, const std::string& HDRef, int32_t part,
                                 FileHandle& file) = 0;

    // The audio cache and the data port's transfers (AudioTransfers).
    virtual std::string cacheFile(const std::string& audioFile) const = 0;
    virtual bool announceDownload(const std::string& reference, FileHandle file) = 0;
    virtual bool announceUpload(const std::string& reference, const std::string& audioFile,
                                Date modified) = 0;
    virtual void withdrawTransfer() = 0;
    virtual void stopUploadCaching(const std::string& audioFile) = 0;
    // The item was deleted: its uploads store nothing, and its cache files go.
    virtual void itemDeleted(const std::string& audioFile) = 0;
    // Every compression with the channel's own compressor, queued or running, stops.
    virtual void cancelCompressions() = 0;

protected:
    ~RequestChannel() = default;
};
