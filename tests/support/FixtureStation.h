#pragma once

#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"
#include "tools/demo/DemoStation.h"

#include <memory>
#include <string>

class AudioSettings;
class DirectoryInterface;
class PlayoutInterface;
class StationDatabase;
class TavonaLibraries;

// A small demo station (three hours of log, short audio items at 8 kHz, a quickly hashed password) in a
// private folder and registry store, removed at the end.
class FixtureStation {
public:
    static DemoStationOptions smallOptions();

    explicit FixtureStation(DemoStationOptions options = smallOptions());
    ~FixtureStation();
    FixtureStation(const FixtureStation&) = delete;
    FixtureStation& operator=(const FixtureStation&) = delete;

    const DemoStationOptions& options() const { return m_options; }
    const DemoStationResult& station() const { return m_result; }
    const std::string& profile() const { return m_options.profile; }
    const std::string& loginName() const { return m_options.loginName; }
    const std::string& password() const { return m_options.password; }
    std::string root() const { return m_root.path(); }

    // The playout objects wired and opened as the server's start-up does, the station database opened.
    struct Objects {
        std::shared_ptr<TavonaLibraries> library;
        std::shared_ptr<DirectoryInterface> directory;
        std::shared_ptr<AudioSettings> audioSettings;
        std::shared_ptr<PlayoutInterface> playout;
        std::shared_ptr<StationDatabase> database;
    };
    Objects open() const;

private:
    TempRegistry m_registry;
    TempFolder m_root;
    DemoStationOptions m_options;
    DemoStationResult m_result;
};
