/*
 * Builds a demo station in a private folder and opens the playout objects on it. The constructor
 * writes the station, and open then creates a new set of connected objects from the stored profile
 * and database each time it is called. Settings, directory and audio are made ready before the
 * database is opened.
 */
#include "tests/support/FixtureStation.h"

#include "platform/playout/AudioSettings.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"

#include <stdexcept>

DemoStationOptions FixtureStation::smallOptions() {
    DemoStationOptions o;
    o.password = "fixture-password";
    // Few hash rounds, little audio and a low sample rate keep building a station quick, as each
    // fixture builds its own.
    o.passwordIterations = 1000;
    o.audioScale = 0.02;
    o.sampleRate = 8000;
    o.channels = 1;
    o.hoursBefore = 1;
    o.hoursAfter = 1;
    return o;
}

FixtureStation::FixtureStation(DemoStationOptions options) : m_options(std::move(options)) {
    // Replaces any root the caller gave. The header declares the registry and the folder before
    // the other members, so both exist when the station is built.
    m_options.root = m_root.path();
    m_result = buildDemoStation(m_options);
}

FixtureStation::~FixtureStation() = default;

FixtureStation::Objects FixtureStation::open() const {
    Objects o;
    o.library = std::make_shared<TavonaLibraries>();
    bool ok = false;
    o.library->Settings()->LoadProfile(m_options.profile, ok);
    o.directory = std::make_shared<DirectoryInterface>();
    o.directory->Profile = m_options.profile;
    // Starts as failure, like rc below, so a call that leaves it unset is not taken for success.
    bool failed = true;
    o.directory->OpenDefaultDirectory(true, failed);
    o.library->Directory(o.directory);
    o.audioSettings = std::make_shared<AudioSettings>();
    o.audioSettings->LoadProfile(m_options.profile, ok);
    o.playout = std::make_shared<PlayoutInterface>();
    o.playout->Library(o.library);
    o.playout->AudioSettings(o.audioSettings);
    int32_t rc = 1;
    o.playout->Initialise(rc);
    o.database = std::make_shared<StationDatabase>();
    o.database->OpenFlag(true);
    o.database->Library(o.library);
    o.database->PlayoutAudio(o.playout);
    // The database is opened only when the earlier steps succeeded, because the conditions are
    // tested from left to right.
    if (failed || rc != 0 || o.database->Open(m_result.databasePath, "") != 0) {
        throw std::runtime_error("the fixture station did not open");
    }
    return o;
}
