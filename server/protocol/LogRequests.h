#pragma once

#include "platform/utility/tyDateTime.h"

#include <string>

class Request;
class StationDatabase;

// The log requests: reading, storing, deleting, moving and converting log items, hours and their modes, and
// audio items put into the log. Each works on gStationDatabase as the last HUBC_SELECTDB opened it: those
// that take it are handled only while one is open (the channel's table guards them). Every change is told
// to the host through LogOperation.
class LogRequests {
public:
    static void onGetLogSection(Request& request);
    static void onSendLogEntry(Request& request, StationDatabase& db);
    static void onDeleteRestoreItem(Request& request, StationDatabase& db);
    static void onMoveLogItem(Request& request, StationDatabase& db);
    static void onConvertItemToVoiceLink(Request& request, StationDatabase& db);
    static void onDeleteRestoreHour(Request& request, StationDatabase& db);
    static void onChangeHourMode(Request& request, StationDatabase& db);
    static void onAddHDItem(Request& request, StationDatabase& db);
    static void onAddHDOrDBItem(Request& request, StationDatabase& db);

    // The params of the reply to HUBC_GETLOGSECTION with these request params, escaped as the line carries
    // them, from the station database open now.
    static std::string logSectionParams(const std::string& strParam);

private:
    // The start of the hour the "reference" parameter names; 0 when it names no date.
    static Date hourParam(const Request& request, StationDatabase& db);
    // The two audio-item inserts; orDB for HUBC_ADDHDORDBITEM.
    static void addAudioItem(Request& request, StationDatabase& db, bool orDB);
};
