#pragma once

#include <string>

class RequestContext;

// The general requests: starting over, logging in, listing and selecting the station database, whether the
// log is empty, holding an item, the current hour and clearing the audio cache.
class GeneralRequests {
public:
    explicit GeneralRequests(RequestContext& context) : m_context(context) {}

    void onConnect(const std::string& strParam, const std::string& strMsgID);
    void onLogin(const std::string& strParam, const std::string& strMsgID);
    void onGetDbList(const std::string& strParam, const std::string& strMsgID);
    void onSelectDb(const std::string& strParam, const std::string& strMsgID);
    void onIsLogEmpty(const std::string& strParam, const std::string& strMsgID);
    void onLockItem(const std::string& strParam, const std::string& strMsgID);
    void onGetCurrentHour(const std::string& strParam, const std::string& strMsgID);
    void onClearCache(const std::string& strParam, const std::string& strMsgID);

private:
    RequestContext& m_context;
};
