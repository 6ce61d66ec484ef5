#include "server/protocol/RequestContext.h"

#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/cNetServerCmdChannel.h"

#include <utility>

bool RequestContext::reply(const std::string& strMsg, const std::string& strParams,
                           const std::string& strMsgID) {
    return m_channel.SendData(strMsg, strParams, strMsgID, 0);
}

bool RequestContext::replyEscaped(const std::string& strMsg, const std::string& escapedParams,
                                  const std::string& strMsgID) {
    return m_channel.sendEscapedParams(strMsg, escapedParams, strMsgID);
}

cNetServerCmdChannelEvents& RequestContext::events() {
    return m_channel.events();
}

std::string RequestContext::param(const std::string& strParam, const char* name, bool postProcess) {
    std::string text = strParam;
    std::string key = name;
    return ExtractParameterValue(text, key, "=", postProcess, " ");
}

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

DirectoryInterface& RequestContext::directory() {
    return *m_channel.ContactsDirectory;
}

TavonaLibraries& RequestContext::libraries() {
    return *m_channel.Tavona;
}

void RequestContext::logOut() {
    m_channel.logOut();
}

void RequestContext::checkPassword(const std::string& username, const std::string& password,
                                   std::shared_ptr<DirectoryContact> contact, const std::string& strMsgID) {
    m_channel.startPasswordCheck(username, password, std::move(contact), strMsgID);
}

void RequestContext::decideLogin(const std::string& username, int32_t reason, const std::string& strMsgID) {
    m_channel.decideLogin(username, reason, strMsgID);
}

LogItemHolds& RequestContext::holds() {
    return *m_channel.m_holds;
}

void RequestContext::startKeepAlive(const std::string& strMsgID) {
    m_channel.bKeepAliveCompress = true;
    m_channel.lKeepAlivePercent = 0;
    m_channel.lLastCompressPercent = -1;
    m_channel.m_keepAliveTag = strMsgID;
    m_channel.tmrKeepAlive().setInterval(1000);
    m_channel.tmrKeepAlive().start();
}

void RequestContext::stopKeepAlive() {
    m_channel.tmrKeepAlive().stop();
}

void RequestContext::cacheItemThen(const std::string& HDRef, std::function<void(bool cached)> then) {
    m_channel.cacheForRequest(HDRef, std::move(then));
}

bool RequestContext::clientLeft() const {
    return m_channel.m_inRequest && m_channel.m_requestGeneration != m_channel.m_generation;
}

std::string RequestContext::cacheFile(const std::string& audioFile) const {
    return m_channel.m_cache->file(audioFile);
}

bool RequestContext::announceTransfer(const std::string& reference, bool upload) {
    return m_channel.announceTransfer(reference, upload);
}

void RequestContext::stopDataPort() {
    m_channel.stopDataPort();
}

void RequestContext::setTransferPart(int32_t part) {
    m_channel.lTransferAudioPart = part;
}

void RequestContext::setUploadModified(Date modified) {
    m_channel.dtUploadModified = modified;
}

void RequestContext::cancelCompress() {
    m_channel.cancelOwnCompressions();
}
