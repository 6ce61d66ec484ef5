/*
 * Sets up a command channel on a small fixture station and lets a test client talk to it over a
 * real port. The constructor opens the station, publishes its objects through the program-wide
 * pointers, prepares the settings and starts listening; the destructor undoes this with the
 * channel first. Connecting, logging in and selecting the database build on one another, and each
 * step needs the reply of the one before. What the channel reports meanwhile is kept as lines of
 * text in events.
 */
#include "tests/support/ChannelFixture.h"

#include "tests/support/FreePort.h"

#include "platform/playout/AudioSettings.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/protocol/modCrypt.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/QtTestApp.h"

#include <filesystem>
#include <stdexcept>

void RecordedChannelEvents::Connected() {
    seen.push_back("Connected");
}
void RecordedChannelEvents::ConnectionFail(const std::string& strReason) {
    seen.push_back("ConnectionFail " + strReason);
}
void RecordedChannelEvents::ConnectionClose() {
    seen.push_back("ConnectionClose");
}
void RecordedChannelEvents::UserLoginAttempt(const std::string& strUsername, int32_t eReason) {
    // The reason is written as its number: user "ann" with reason 0 gives "UserLoginAttempt ann
    // 0".
    seen.push_back("UserLoginAttempt " + strUsername + " " + std::to_string(eReason));
}
void RecordedChannelEvents::DatabaseOpened(const std::string& strDBID) {
    seen.push_back("DatabaseOpened " + strDBID);
}
void RecordedChannelEvents::DatabaseOpenFail(const std::string& strDBID, const std::string& strReason) {
    seen.push_back("DatabaseOpenFail " + strDBID + " " + strReason);
}
void RecordedChannelEvents::CacheCleared() {
    seen.push_back("CacheCleared");
}
void RecordedChannelEvents::LogOperation(int32_t eAction, bool bSuccess, const std::string& strDescription) {
    // Success is written as 1 or 0 between the action and the description, so action 3 failing
    // with "x" reads "LogOperation 3 0 x".
    seen.push_back("LogOperation " + std::to_string(eAction) + (bSuccess ? " 1 " : " 0 ") + strDescription);
}
void RecordedChannelEvents::ClipdeckOperation(int32_t eAction, bool bSuccess,
                                              const std::string& strDescription) {
    seen.push_back("ClipdeckOperation " + std::to_string(eAction) + (bSuccess ? " 1 " : " 0 ") +
                   strDescription);
}

ChannelFixture::ChannelFixture(DemoStationOptions options) : station(std::move(options)) {
    // The Qt application is made sure of before the playout objects are created.
    ensureQtApp();
    objects = station.open();
    // The client selects the database itself.
    objects.database->Close();
    gTavonaLibrary = objects.library;
    gDirectory = objects.directory;
    gAudioSettings = objects.audioSettings;
    // The three playout pointers share one object, so a change made through one is seen through
    // the others.
    gPlayoutGeneral = objects.playout;
    gPlayoutAudio = objects.playout;
    gPlayoutLogging = objects.playout;
    gStationDatabase = objects.database;
    gProfileName = station.profile();

    settings = std::make_shared<cHUBServerSettings>();
    settings->LoadSettings(
        "Software\\Korrin\\Tavona v3\\Tools\\Voice Hubs\\Voice Hub\\Profiles\\" + station.profile(), true);
    // Set after LoadSettings so that loaded values cannot replace them. Both folders lie under the
    // station's root and go away with it.
    settings->LogsFolder = station.root() + "/hub/Logs";
    settings->CacheFolder = station.root() + "/hub/Cache";
    std::filesystem::create_directories(settings->LogsFolder);
    std::filesystem::create_directories(settings->CacheFolder);

    channel = std::make_unique<cNetServerCmdChannel>();
    // The channel gets a plain pointer. The header declares events before channel, so the recorder
    // is destroyed after the channel that reports to it.
    channel->setEvents(&events);
    channel->Tavona = objects.library;
    channel->ContactsDirectory = objects.directory;
    channel->PlayoutSys = objects.playout;
    channel->Settings = settings;
    // Listening starts last, when the objects and settings a client may need are already in place.
    port = listenOnFreePort([this](int32_t p) { return channel->listen(p); });
    if (port == 0) {
        throw std::runtime_error("no free port");
    }
}

ChannelFixture::~ChannelFixture() {
    // The channel goes first, while the objects it works with still exist. The global pointers
    // then give up their shares, and the fixture's own members hold theirs until after this body.
    channel.reset();
    gStationDatabase.reset();
    gPlayoutLogging.reset();
    gPlayoutAudio.reset();
    gPlayoutGeneral.reset();
    gAudioSettings.reset();
    gDirectory.reset();
    gTavonaLibrary.reset();
    gProfileName.clear();
}

bool ChannelFixture::connect(ProtocolClient& client) {
    if (!client.connect(port)) {
        return false;
    }
    const auto greeting = client.readLine();
    // Searching backwards from position 0 can match at the start only, so this is a prefix test
    // and any text after "+Connected" is accepted. Reading the line also clears the way for the
    // next reply.
    return greeting && greeting->rfind("+Connected", 0) == 0;
}

std::string ChannelFixture::passwordDigest() const {
    // The login command carries this digest in place of the password text.
    return MD5Hex(station.password());
}

bool ChannelFixture::connectLoginSelect(ProtocolClient& client) {
    if (!connect(client)) {
        return false;
    }
    // AddParameter gets the text built so far and returns it extended, so an empty text starts a
    // new parameter list.
    std::string params = GeneralUtility.AddParameter("", "username", station.loginName(), "=", true, " ");
    params = GeneralUtility.AddParameter(params, "password", passwordDigest(), "=", true, " ");
    client.send("HUBC_LOGIN", params, "1");
    const auto login = client.readReply();
    // A missing reply and a different reply word both end the sequence, so no database is selected
    // without a login.
    if (!login || login->word != "HUBS_LOGGEDIN") {
        return false;
    }
    client.send("HUBC_SELECTDB",
                GeneralUtility.AddParameter("", "DBID", station.station().databaseId, "=", true, " "), "2");
    const auto selected = client.readReply();
    return selected && selected->word == "HUBS_DBSELECTED";
}
