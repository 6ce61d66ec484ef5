#pragma once

#include "server/protocol/cNetServerCmdChannel.h"
#include "tests/support/FixtureStation.h"
#include "tests/support/ProtocolClient.h"

#include <memory>
#include <string>
#include <vector>

class cHUBServerSettings;

// The channel's events as lines of text, in the order raised.
struct RecordedChannelEvents : cNetServerCmdChannelEvents {
    std::vector<std::string> seen;
    void Connected() override;
    void ConnectionFail(const std::string& strReason) override;
    void ConnectionClose() override;
    void UserLoginAttempt(const std::string& strUsername, int32_t eReason) override;
    void DatabaseOpened(const std::string& strDBID) override;
    void DatabaseOpenFail(const std::string& strDBID, const std::string& strReason) override;
    void CacheCleared() override;
    void LogOperation(int32_t eAction, bool bSuccess, const std::string& strDescription) override;
    void ClipdeckOperation(int32_t eAction, bool bSuccess, const std::string& strDescription) override;
};

// A command channel serving a small fixture station as the server program wires it: the program-wide playout
// objects set, settings with their folders in the station's root, listening on a free port of 127.0.0.1.
class ChannelFixture {
public:
    explicit ChannelFixture(DemoStationOptions options = FixtureStation::smallOptions());
    ~ChannelFixture();

    // Connects and reads the greeting.
    bool connect(ProtocolClient& client);
    // Connects, logs in as the station's user and selects its database; false when a step is not answered
    // as expected.
    bool connectLoginSelect(ProtocolClient& client);
    std::string passwordDigest() const;

    FixtureStation station;
    FixtureStation::Objects objects;
    std::shared_ptr<cHUBServerSettings> settings;
    RecordedChannelEvents events;
    std::unique_ptr<cNetServerCmdChannel> channel;
    uint16_t port = 0;
};
