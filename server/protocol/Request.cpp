/*
 * Carries one client line through its handling: parameters are read from the stored line, while
 * replies, waits, transfers and station objects are passed on to the channel. The connection
 * number in the line, compared with the channel's current one, tells whether the client is still
 * there. Calls that reply hand over the request itself, which gives the channel the message id and
 * connection to answer.
 */
#include "server/protocol/Request.h"

#include "server/protocol/ParameterText.h"
#include "server/protocol/RequestChannel.h"

#include <utility>

// Reads the connection from m_line, as the parameter has been moved from by then; m_line is
// declared before m_ofClosedClient and so is set first. A line of connection 4 handled while the
// channel is at 5 gives true for good.
Request::Request(RequestChannel& channel, RequestLine line)
    : m_channel(channel), m_line(std::move(line)),
      m_ofClosedClient(m_line.connection != channel.connection()) {}

std::string Request::param(const char* name, bool postProcess) const {
    return paramValue(m_line.params, name, postProcess);
}

bool Request::flagParam(const char* name) const {
    return paramFlag(m_line.params, name);
}

bool Request::referenceParam(const char* name, Date& reference) const {
    return paramReference(m_line.params, name, reference);
}

bool Request::reply(const std::string& strMsg, const std::string& strParams) {
    return m_channel.reply(*this, strMsg, strParams, false);
}

bool Request::replyEscaped(const std::string& strMsg, const std::string& escapedParams) {
    return m_channel.reply(*this, strMsg, escapedParams, true);
}

// Compared anew at each call, unlike m_ofClosedClient, so it turns true if the connection changes
// while the handler runs.
bool Request::clientLeft() const {
    return m_line.connection != m_channel.connection();
}

cNetServerCmdChannelEvents& Request::events() {
    return m_channel.events();
}

cHUBServerSettings& Request::settings() {
    return m_channel.settings();
}

PlayoutAudio& Request::playout() {
    return m_channel.playout();
}

DirectoryInterface& Request::directory() {
    return m_channel.directory();
}

TavonaLibraries& Request::libraries() {
    return m_channel.libraries();
}

LogItemHolds& Request::holds() {
    return m_channel.holds();
}

void Request::logOut() {
    m_channel.logOut();
}

std::optional<WaitingRequest::PasswordOutcome>
Request::checkedPassword(std::shared_ptr<DirectoryContact> contact, const std::string& password) {
    // On the first pass there is no outcome yet: the check starts and the empty result tells the
    // handler to return. The second pass finds the outcome and starts no other check.
    auto outcome = m_channel.waiting().takePasswordOutcome();
    if (!outcome) {
        // The salted slow hash takes about a second: the request waits for it, and is handled again then.
        m_channel.waiting().waitForPasswordCheck(m_line, std::move(contact), password);
    }
    return outcome;
}

void Request::decideLogin(const std::string& username, int32_t reason) {
    m_channel.decideLogin(*this, username, reason);
}

// True means that the request now waits and its handler must return; prepareDownload says the same
// with false.
bool Request::waitForUploads(const std::string& audioFile, bool throughCaching, bool ownReceipt) {
    return m_channel.waitForUploads(*this, audioFile, throughCaching, ownReceipt);
}

bool Request::prepareDownload(const std::string& HDRef, int32_t part, FileHandle& file) {
    return m_channel.prepareDownload(*this, HDRef, part, file);
}

std::string Request::cacheFile(const std::string& audioFile) const {
    return m_channel.cacheFile(audioFile);
}

bool Request::announceDownload(const std::string& reference, FileHandle file) {
    return m_channel.announceDownload(reference, std::move(file));
}

bool Request::announceUpload(const std::string& reference, const std::string& audioFile, Date modified) {
    return m_channel.announceUpload(reference, audioFile, modified);
}

void Request::withdrawTransfer() {
    m_channel.withdrawTransfer();
}

void Request::stopUploadCaching(const std::string& audioFile) {
    m_channel.stopUploadCaching(audioFile);
}

void Request::itemDeleted(const std::string& audioFile) {
    m_channel.itemDeleted(audioFile);
}

void Request::cancelCompressions() {
    m_channel.cancelCompressions();
}
