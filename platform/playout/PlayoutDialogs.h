#pragma once

#include <memory>
#include <string>
#include <vector>

class ClipdeckInterface;
class DirectoryInterface;
class QWidget;
class StationDatabase;
class TavonaSettings;

// The playout system's small dialogs. This base answers without showing anything (a headless machine, the
// tests); a program with a display installs its own presenter.
class PlayoutDialogs {
public:
    virtual ~PlayoutDialogs() = default;

    // The profile to use, "" for none. Headless: the only profile when there is exactly one.
    virtual std::string chooseProfile(const std::vector<std::string>& names);
    // Edits the settings in place; true when confirmed. Headless: false.
    virtual bool editLibrarySettings(TavonaSettings& settings);
    // Edits the store's locations in place; true when confirmed. Headless: false.
    virtual bool editClipdeckLocations(ClipdeckInterface& clipdeck);
    virtual void showDirectorySettings(DirectoryInterface& directory);
    // A file name out of files (station databases of a folder), "" for none. Headless: preferred when it is
    // one of them, else the only file when there is exactly one.
    virtual std::string chooseDatabase(const std::vector<std::string>& files, const std::string& preferred,
                                       QWidget* owner);
    // Edits the station's settings; true when confirmed. Headless: false.
    virtual bool editStationSettings(StationDatabase& database);

    static PlayoutDialogs& current();
    // nullptr puts the headless answers back.
    static void install(std::shared_ptr<PlayoutDialogs> presenter);
};
