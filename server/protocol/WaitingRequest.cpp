#include "server/protocol/WaitingRequest.h"

#include "platform/playout/DirectoryContact.h"
#include "server/general/krGeneral.h"

#include <QMetaObject>

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

constexpr int kKeepAliveMs = 1000;

} // namespace

WaitingRequest::WaitingRequest(AudioWorkQueue& work, Hooks hooks) : m_work(work), m_hooks(std::move(hooks)) {
    m_keepAlive.setInterval(kKeepAliveMs);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        guardedCall("WaitingRequest::KeepAlive", [this] {
            // A first interval shortened to keep the rhythm of a request that waits again.
            if (m_keepAlive.interval() != kKeepAliveMs) {
                m_keepAlive.setInterval(kKeepAliveMs);
            }
            if (m_line && !m_keepAliveTag.empty()) {
                m_keepAliveConnection = m_line->connection;
                m_keepAliveSentTag = m_keepAliveTag;
                m_keepAliveSent = std::chrono::steady_clock::now();
                m_hooks.keepAlive(m_line->connection, m_keepAliveTag, m_percent);
            }
        });
    });
    m_receiptsBound.setSingleShot(true);
    // A coarse timer may fire up to 5% early, before the bound: the request would then wait on for the rest
    // of the upload.
    m_receiptsBound.setTimerType(Qt::PreciseTimer);
    connect(&m_receiptsBound, &QTimer::timeout, this, [this] {
        guardedCall("WaitingRequest::ReceiptsBound", [this] {
            if (m_line && m_uploads.receiptsUntil &&
                m_uploads.followsReceipts(std::chrono::steady_clock::now())) {
                boundReceipts(*m_uploads.receiptsUntil);
                return;
            }
            uploadsChanged();
        });
    });
}

WaitingRequest::~WaitingRequest() {
    joinCheck();
}

void WaitingRequest::joinCheck() {
    if (m_checker.joinable()) {
        m_checker.join();
    }
}

void WaitingRequest::take(const RequestLine& line, Awaits awaits, const std::string& keepAlive) {
    if (m_line) {
        // One request waits at a time: every line that could wait is held behind it. A second one is a fault
        // that loses the first, which may be a change: loud in the trace, and fatal in a debug build.
        DebugLog("A second request " + line.word + " would wait; the one before it, " + m_line->word +
                     ", is dropped",
                 dbmNormal);
        assert(!"a second request would wait while one waits");
        abandon();
    }
    m_line = line;
    m_awaits = awaits;
    m_ready = false;
    m_keepAliveTag = keepAlive;
    m_percent = 0;
    if (m_keepAliveTag.empty()) {
        return;
    }
    // The same request waiting again (for its compression after the uploads before it) goes on with its
    // keep-alive lines a second apart, not a second after this wait began.
    int first = kKeepAliveMs;
    if (line.connection == m_keepAliveConnection && m_keepAliveTag == m_keepAliveSentTag) {
        const auto since = std::chrono::steady_clock::now() - m_keepAliveSent;
        const auto rest = std::chrono::milliseconds(kKeepAliveMs) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(since);
        first = static_cast<int>(std::clamp<int64_t>(rest.count(), 0, kKeepAliveMs));
    }
    m_keepAlive.start(first);
}

void WaitingRequest::waitForUploads(const RequestLine& line, Uploads uploads, const std::string& keepAlive) {
    DebugLog("Waiting for the uploads of " +
             (uploads.audioFile.empty() ? std::string("any item") : uploads.audioFile));
    take(line, Awaits::Uploads, keepAlive);
    m_uploads = std::move(uploads);
    if (m_uploads.receiptsUntil) {
        boundReceipts(*m_uploads.receiptsUntil);
    }
}

void WaitingRequest::clientLeft(uint64_t connection, std::chrono::steady_clock::time_point receiptsUntil) {
    if (!m_line || m_line->connection != connection || m_ready || m_awaits != Awaits::Uploads) {
        return;
    }
    m_uploads.receiptsUntil = receiptsUntil;
    boundReceipts(receiptsUntil);
}

void WaitingRequest::boundReceipts(std::chrono::steady_clock::time_point until) {
    const auto rest =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    m_receiptsBound.start(static_cast<int>(std::clamp<int64_t>(rest + 1, 1, kLeftClientReceiptsMs + 1)));
}

void WaitingRequest::waitForCompression(const RequestLine& line, const std::string& reference, int32_t part,
                                        std::shared_ptr<AudioWorkQueue::Job> job,
                                        const std::string& keepAlive) {
    take(line, Awaits::Compression, keepAlive);
    m_job = std::move(job);
    m_reference = reference;
    m_part = part;
}

void WaitingRequest::waitForPasswordCheck(const RequestLine& line, std::shared_ptr<DirectoryContact> contact,
                                          const std::string& password) {
    joinCheck();
    take(line, Awaits::PasswordCheck, "");
    m_check = std::make_unique<Check>();
    m_check->contact = std::move(contact);
    m_check->password = password;
    const uint64_t count = ++m_checks;
    Check& check = *m_check;
    // The thread touches only its check (the contact is a copy of the directory's row) until it is joined.
    m_checker = std::thread([this, &check, count] {
        try {
            check.matched = check.contact && check.contact->CheckPassword(check.password);
        } catch (...) {
            check.matched = false;
        }
        QMetaObject::invokeMethod(
            this,
            [this, count] {
                if (count == m_checks && m_line && m_awaits == Awaits::PasswordCheck) {
                    joinCheck();
                    becomeReady();
                }
            },
            Qt::QueuedConnection);
    });
}

bool WaitingRequest::holds(uint64_t connection, const std::string& word) const {
    if (!m_line) {
        return false;
    }
    if (m_awaits == Awaits::PasswordCheck) {
        return connection == m_line->connection || word == "HUBC_LOGIN";
    }
    return true;
}

void WaitingRequest::becomeReady() {
    m_ready = true;
    stopTimers();
    m_hooks.ready();
}

void WaitingRequest::stopTimers() {
    m_keepAlive.stop();
    m_receiptsBound.stop();
}

void WaitingRequest::uploadsChanged() {
    if (m_line && !m_ready && m_awaits == Awaits::Uploads &&
        !m_hooks.uploadsUnderWay(m_line->connection, m_uploads)) {
        becomeReady();
    }
}

void WaitingRequest::progress(int32_t percent) {
    m_percent = percent;
}

void WaitingRequest::compressed(FileHandle file) {
    if (!m_line || m_awaits != Awaits::Compression) {
        return;
    }
    m_job.reset();
    m_prepared = std::move(file);
    becomeReady();
}

RequestLine WaitingRequest::resume() {
    RequestLine line = std::move(*m_line);
    m_line.reset();
    m_ready = false;
    stopTimers();
    if (m_awaits == Awaits::PasswordCheck && m_check) {
        m_passwordOutcome = PasswordOutcome{std::move(m_check->contact), m_check->matched};
        m_check.reset();
    }
    return line;
}

std::optional<FileHandle> WaitingRequest::takePrepared(const std::string& reference, int32_t part) {
    // Only the part the compression was made for: the request's own line asks for it again.
    if (!m_prepared || reference != m_reference || part != m_part) {
        return std::nullopt;
    }
    std::optional<FileHandle> file = std::move(m_prepared);
    m_prepared.reset();
    return file;
}

std::optional<WaitingRequest::PasswordOutcome> WaitingRequest::takePasswordOutcome() {
    return std::exchange(m_passwordOutcome, std::nullopt);
}

void WaitingRequest::resumed() {
    // An outcome the handling did not take is of no later request (one that waits again gets its own).
    m_prepared.reset();
    m_passwordOutcome.reset();
}

void WaitingRequest::abandon() {
    if (!m_line) {
        return;
    }
    DebugLog("The waiting request " + m_line->word + " is abandoned");
    if (m_job) {
        m_work.forget(m_job);
        m_job.reset();
    }
    m_line.reset();
    m_ready = false;
    stopTimers();
    m_prepared.reset();
    m_passwordOutcome.reset();
}
