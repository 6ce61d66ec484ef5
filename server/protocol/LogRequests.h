#pragma once

#include "platform/utility/tyDateTime.h"

#include <string>

class RequestContext;

// The log requests: reading, storing, deleting, moving and converting log items, hours and their modes, and
// audio items put into the log. Each works on gStationDatabase as the last HUBC_SELECTDB opened it; every
// change is told to the host through LogOperation.
class LogRequests {
public:
    explicit LogRequests(RequestContext& context) : m_context(context) {}

    void onGetLogSection(const std::string& strParam, const std::string& strMsgID);
    void onSendLogEntry(const std::string& strParam, const std::string& strMsgID);
    void onDeleteRestoreItem(const std::string& strParam, const std::string& strMsgID);
    void onMoveLogItem(const std::string& strParam, const std::string& strMsgID);
    void onConvertItemToVoiceLink(const std::string& strParam, const std::string& strMsgID);
    void onDeleteRestoreHour(const std::string& strParam, const std::string& strMsgID);
    void onChangeHourMode(const std::string& strParam, const std::string& strMsgID);
    void onAddHDItem(const std::string& strParam, const std::string& strMsgID);
    void onAddHDOrDBItem(const std::string& strParam, const std::string& strMsgID);

    // The params of the reply to HUBC_GETLOGSECTION with these request params, escaped as the line carries
    // them, from the station database open now.
    static std::string logSectionParams(const std::string& strParam);

private:
    // The start of the hour the "reference" parameter names; 0 when it names no date.
    Date hourParam(const std::string& strParam) const;
    // The two audio-item inserts; orDB for HUBC_ADDHDORDBITEM.
    void addAudioItem(const std::string& strParam, const std::string& strMsgID, bool orDB);

    RequestContext& m_context;
};
