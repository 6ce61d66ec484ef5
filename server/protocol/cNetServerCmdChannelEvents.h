#pragma once

#include <cstdint>
#include <string>

// The action codes of LogOperation: what a log request or an item hold did.
enum LogAction : int32_t {
    laHardDeleteHour = 0,
    laSoftDeleteHour = 1,
    laRestoreHour = 2,
    laChangeHourMode = 3,
    laDeleteItem = 4,
    laSoftDeleteItem = 5,
    laRestoreItem = 6,
    laMoveItem = 7,
    laUpdateItem = 8,
    laConvertItem = 9,
    laLockItem = 10, // a hold taken or released, and the hold journal's own troubles
    laAddAudioItem = 11,
};

// The action codes of ClipdeckOperation: what was done to an audio item.
enum ClipdeckAction : int32_t {
    caSaveItem = 0,
    caDownload = 1, // retrieving an item's information or its audio
    caUpload = 2,
};

// What the channel tells its host, raised synchronously on the server's thread.
class cNetServerCmdChannelEvents {
public:
    virtual ~cNetServerCmdChannelEvents() = default;
    virtual void Connected() {}
    virtual void ConnectionFail(const std::string& /*strReason*/) {}
    virtual void ConnectionClose() {}
    virtual void UserLoginAttempt(const std::string& /*strUsername*/, int32_t /*eReason*/) {}
    virtual void DatabaseOpened(const std::string& /*strDBID*/) {}
    virtual void DatabaseOpenFail(const std::string& /*strDBID*/, const std::string& /*strReason*/) {}
    virtual void CacheCleared() {}
    virtual void LogOperation(int32_t /*eAction*/, bool /*bSuccess*/, const std::string& /*strDescription*/) {
    }
    virtual void ClipdeckOperation(int32_t /*eAction*/, bool /*bSuccess*/,
                                   const std::string& /*strDescription*/) {}
};
