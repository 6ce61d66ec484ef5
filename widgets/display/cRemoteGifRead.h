#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// An asynchronous read of a URL's bytes on the thread's event loop, for the animated GIF display: http,
// https and file only (redirects to http and https only), at most a given number of bytes, counted while
// they arrive, and a time-out while nothing arrives.
class cRemoteGifRead {
public:
    // ok is false for a refused, failed, cut-off or too large read.
    using Done = std::function<void(bool ok, std::vector<uint8_t> bytes)>;

    cRemoteGifRead();
    ~cRemoteGifRead();
    cRemoteGifRead(const cRemoteGifRead&) = delete;
    cRemoteGifRead& operator=(const cRemoteGifRead&) = delete;

    // Starts a read in place of a running one. False, without a connection, for a URL that is refused.
    bool Start(const std::string& url, int64_t maxBytes, int32_t timeoutMs, Done done);
    void Cancel();

private:
    void finished();

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    std::vector<uint8_t> m_bytes;
    int64_t m_maxBytes = 0;
    bool m_tooLarge = false;
    Done m_done;
};
