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
// they arrive (a declared length beyond it is refused at once), a time-out while nothing arrives and an
// overall deadline.
class cRemoteGifRead {
public:
    // ok is false for a refused, failed, cut-off or too large read.
    using Done = std::function<void(bool ok, std::vector<uint8_t> bytes)>;

    cRemoteGifRead();
    ~cRemoteGifRead();
    cRemoteGifRead(const cRemoteGifRead&) = delete;
    cRemoteGifRead& operator=(const cRemoteGifRead&) = delete;

    // Starts a read in place of a running one. False, without a connection, for a URL that is refused.
    bool Start(const std::string& url, int64_t maxBytes, int32_t timeoutMs, int32_t deadlineMs, Done done);

    // Bytes the network layer takes ahead of the reader; beyond them the peer is held back by TCP.
    static constexpr int64_t kReadAhead = int64_t{256} << 10;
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
