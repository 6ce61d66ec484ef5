#pragma once

#include "platform/playout/DirectoryContact.h"
#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <string>

// What buildDemoStation makes: a complete station in one folder, with its profile in the registry store that
// TAVONA_REGISTRY_DIR names.
struct DemoStationOptions {
    std::string root;
    std::string profile = "Demo";
    std::string loginName = "demo";
    // "" generates one.
    std::string password;
    int32_t passwordIterations = DirectoryContact::kDefaultPasswordIterations;
    // Audio items' lengths (and their intro and extro points) are scaled by this; 1 is realistic.
    double audioScale = 1.0;
    int32_t sampleRate = 22050;
    int32_t channels = 1;
    // Hours of log before and after the present hour.
    int32_t hoursBefore = 12;
    int32_t hoursAfter = 11;
    // The present; 0 takes the clock.
    Date now = 0.0;
};

struct DemoStationResult {
    // False when a station was there already and was left alone; then only the data folder, the database's
    // path and its identity are filled, from the profile.
    bool built = false;
    // The demo user's password, when it was set now.
    std::string password;
    std::string dataFolder;
    std::string databasePath;
    // The station database's identity: its file name without ".mdb".
    std::string databaseId;
    std::string directoryFolder;
    std::string clipdeckFolder;
};

// Builds the station unless the profile already has its station database. Throws PlayoutError or
// std::runtime_error when a step fails.
DemoStationResult buildDemoStation(const DemoStationOptions& options);

// Creates the station database file with its description, as the setup wizard does; "" or the failure.
std::string prepareStationDatabase(const std::string& path, const std::string& description);

// Writes a 16-bit PCM WAV file of generated music (a seeded melody), atomically.
void writeDemoAudio(const std::string& path, double seconds, int32_t sampleRate, int32_t channels,
                    uint32_t seed);
