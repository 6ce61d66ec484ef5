/*
 * Gives request handlers their access to the command channel without holding a request of its own:
 * the parameter text and the message id come in with each call. Some calls go to the channel's
 * methods, others straight to the objects it holds, such as its holds, cache and transfers. The
 * channel's generation number serves as the connection's identity. The station objects are reached
 * through pointers that must be set before their accessors are called.
 */
#include "server/protocol/RequestContext.h"

#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "server/protocol/AudioTransfers.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/cNetServerCmdChannel.h"

#include <utility>

bool RequestContext::reply(const std::string& strMsg, const std::string& strParams,
                           const std::string& strMsgID) {
    return m_channel.SendData(strMsg, strParams, strMsgID, 0);
}

// Takes a separate way from reply because the text is already escaped: a quote written as %22
// would become %2522 if it were escaped once more.
bool RequestContext::replyEscaped(const std::string& strMsg, const std::string& escapedParams,
                                  const std::string& strMsgID) {
    return m_channel.sendEscapedParams(strMsg, escapedParams, strMsgID);
}

cNetServerCmdChannelEvents& RequestContext::events() {
    return m_channel.events();
}

// The extraction works on local copies, so the caller's text stays as it was and can be searched
// again for the next parameter.
std::string RequestContext::param(const std::string& strParam, const char* name, bool postProcess) {
    std::string text = strParam;
    std::string key = name;
    return ExtractParameterValue(text, key, "=", postProcess, " ");
}

// "1", "1.0" and "1abc" set the flag, as the number at their start is 1; "10", "1.5", "true" and
// an empty text do not.
bool RequestContext::flagParam(const std::string& strParam, const char* name) {
    // The decimal number at the start, as every number from the client: "0x1" is 0.
    return leadingDecimal(param(strParam, name)) == 1.0;
}

bool RequestContext::referenceParam(const std::string& strParam, const char* name, Date& reference) {
    return cGeneralUtility::tryTextToDate(param(strParam, name), reference);
}

cHUBServerSettings& RequestContext::settings() {
    return *m_channel.Settings;
}

PlayoutAudio& RequestContext::playout() {
    return *m_channel.PlayoutSys;
}

// Must hold before settings() or playout() is called, since both dereference their pointer
// unchecked. It does not cover the pointers behind directory() and libraries().
bool RequestContext::hasObjects() const {
    return m_channel.Settings && m_channel.PlayoutSys;
}

std::string RequestContext::remoteAddress() const {
    return m_channel.RemoteIP();
}

DirectoryInterface& RequestContext::directory() {
    return *m_channel.ContactsDirectory;
}

TavonaLibraries& RequestContext::libraries() {
    return *m_channel.Tavona;
}

void RequestContext::logOut() {
    m_channel.logOut();
}

// Returns no outcome to the caller. The user name and message id go along with the check, the same
// two values that decideLogin takes.
void RequestContext::checkPassword(const std::string& username, const std::string& password,
                                   std::shared_ptr<DirectoryContact> contact, const std::string& strMsgID) {
    m_channel.checkPassword(username, password, std::move(contact), strMsgID);
}

void RequestContext::decideLogin(const std::string& username, int32_t reason, const std::string& strMsgID) {
    m_channel.decideLogin(username, reason, strMsgID);
}

LogItemHolds& RequestContext::holds() {
    return *m_channel.m_holds;
}

// There is one place for the id, so a second start replaces the first, and stopKeepAlive empties
// it whichever request set it.
void RequestContext::startKeepAlive(const std::string& strMsgID) {
    m_channel.m_keepAliveOwed = strMsgID;
}

void RequestContext::stopKeepAlive() {
    m_channel.m_keepAliveOwed.clear();
}

bool RequestContext::prepareDownload(const std::string& HDRef, int32_t part, FileHandle& file) {
    return m_channel.prepareDownload(HDRef, part, file);
}

// A request begun at generation 7 sees true once the channel is at 8. Outside a request the answer
// is false, whatever the two numbers are.
bool RequestContext::clientLeft() const {
    return m_channel.m_inRequest && m_channel.m_requestGeneration != m_channel.m_generation;
}

std::string RequestContext::cacheFile(const std::string& audioFile) const {
    return m_channel.m_cache->file(audioFile);
}

bool RequestContext::announceDownload(const std::string& reference, FileHandle file) {
    return m_channel.m_transfers->announceDownload(reference, std::move(file));
}

bool RequestContext::announceUpload(const std::string& reference, const std::string& audioFile,
                                    Date modified) {
    return m_channel.m_transfers->announceUpload(reference, audioFile, modified);
}

void RequestContext::withdrawTransfer() {
    m_channel.m_transfers->withdraw();
}

bool RequestContext::waitForUploads(const std::string& audioFile, bool throughCaching, bool ownReceipt) {
    return m_channel.waitForUploads(audioFile, throughCaching, ownReceipt);
}

uint64_t RequestContext::connection() const {
    return m_channel.m_generation;
}

void RequestContext::stopUploadCaching(const std::string& audioFile) {
    m_channel.m_transfers->stopCaching(audioFile);
}

// The transfers are told before the cache files are removed; the other way round, an upload of the
// item still under way could leave a cache file behind for an item that is gone.
void RequestContext::itemDeleted(const std::string& audioFile) {
    m_channel.m_transfers->itemDeleted(audioFile);
    m_channel.m_cache->remove(audioFile);
}

void RequestContext::cancelCompress() {
    m_channel.cancelOwnCompressions();
}
