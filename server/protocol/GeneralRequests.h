#pragma once

class Request;

// The general requests: starting over, logging in, listing and selecting the station database, whether the
// log is empty, holding an item, the current hour and clearing the audio cache.
class GeneralRequests {
public:
    static void onConnect(Request& request);
    static void onLogin(Request& request);
    static void onGetDbList(Request& request);
    static void onSelectDb(Request& request);
    static void onIsLogEmpty(Request& request);
    static void onLockItem(Request& request);
    static void onGetCurrentHour(Request& request);
    static void onClearCache(Request& request);
};
