/*
 * Fetches a URL's bytes through Qt's event loop and hands them to a callback. Start opens the
 * request and wires the reply's signals, the handlers gather the body in m_bytes, and finished
 * passes on the result. A size limit, a refused redirect and the deadline act by aborting the
 * reply, which makes Qt emit finished, so these failures share one exit. Cancel is the silent way
 * out: it drops the callback uncalled.
 */
#include "widgets/animatedgif/cRemoteGifRead.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// A redirect may not lead to the local files: a server could otherwise read them through the control.
bool allowedScheme(const QUrl& url, bool redirect) {
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https" || (!redirect && scheme == "file");
}

} // namespace

cRemoteGifRead::cRemoteGifRead() = default;

cRemoteGifRead::~cRemoteGifRead() {
    Cancel();
}

// The reply is the context object of the deadline timer and of the connections, so they go when it
// does and cannot touch a deleted reply. A refused URL still cancels the running read, and neither
// callback is called.
bool cRemoteGifRead::Start(const std::string& url, int64_t maxBytes, int32_t timeoutMs, int32_t deadlineMs,
                           Done done) {
    Cancel();
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    if (!target.isValid() || !allowedScheme(target, false)) {
        return false;
    }
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    m_bytes.clear();
    m_maxBytes = maxBytes;
    m_tooLarge = false;
    m_done = std::move(done);
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    // Without a bound the network layer reads on, whatever the reader has taken.
    reply->setReadBufferSize(kReadAhead);
    // A body that drips in never stalls long enough for the time-out; the deadline ends it all the same.
    QTimer::singleShot(deadlineMs, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBytes) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& next) {
        if (allowedScheme(next, true)) {
            emit reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
    // A response may declare no length, so the sum is checked before a chunk is kept.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] {
        const QByteArray chunk = reply->readAll();
        if (static_cast<int64_t>(m_bytes.size()) + chunk.size() > m_maxBytes) {
            m_tooLarge = true;
            reply->abort();
            return;
        }
        m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] { finished(); });
    return true;
}

void cRemoteGifRead::finished() {
    QNetworkReply* reply = m_reply;
    if (!reply) {
        return;
    }
    m_reply = nullptr;
    // Bytes still buffered when the reply ends are taken here, and the size is tested again below.
    if (!m_tooLarge && reply->error() == QNetworkReply::NoError) {
        const QByteArray rest = reply->readAll();
        m_bytes.insert(m_bytes.end(), rest.begin(), rest.end());
    }
    const bool ok = !m_tooLarge && reply->error() == QNetworkReply::NoError &&
                    static_cast<int64_t>(m_bytes.size()) <= m_maxBytes;
    reply->deleteLater();
    // The members are emptied before the call, so the callback may start another read without its
    // state being overwritten here.
    Done done = std::move(m_done);
    m_done = nullptr;
    std::vector<uint8_t> bytes = std::move(m_bytes);
    m_bytes.clear();
    if (done) {
        done(ok, ok ? std::move(bytes) : std::vector<uint8_t>());
    }
}

void cRemoteGifRead::Cancel() {
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        m_done = nullptr;
        // Disconnected before abort, which emits finished itself.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}
