/*
 * Ties a playout profile to the station databases in its data folder. A profile name comes from
 * the caller or a dialog; CheckSettings or the settings dialog then sees to the data folder, and
 * both go on to complete the station databases found there. The work is done on one shared
 * settings object, so a change made here shows at once to whoever holds it. CanEdit says no until
 * a directory has been set.
 */
#include "platform/playout/TavonaLibraries.h"

#include "platform/db/Database.h"
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutDialogs.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"

#include <algorithm>
#include <filesystem>

namespace {

// The names of the folder's database files (any letter case of the extension), sorted.
std::vector<std::string> databaseFiles(const std::string& folder) {
    const std::string extension = kDatabaseExtension;
    std::vector<std::string> files;
    std::error_code ec;
    // A missing or unreadable folder sets ec and gives an empty list; an error part-way ends the
    // walk with the names read so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test must come before substr, which throws when its start lies past the end. It
        // also leaves out a file whose whole name is the extension.
        if (it->is_regular_file(ec) && name.size() > extension.size() &&
            AnsiText::equalNoCase(name.substr(name.size() - extension.size()), extension)) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TavonaLibraries::TavonaLibraries() : m_settings(std::make_shared<TavonaSettings>()) {}

TavonaLibraries::~TavonaLibraries() = default;

std::string TavonaLibraries::ChooseProfile(const std::string& forcedName, bool allowDialog) {
    // A valid forced name that is not stored gives "" as well; it does not fall through to the
    // dialog.
    if (!forcedName.empty()) {
        return TavonaProfiles::isValidName(forcedName) ? TavonaProfiles::find(forcedName) : "";
    }
    if (!allowDialog) {
        return "";
    }
    const std::string chosen = PlayoutDialogs::current().chooseProfile(TavonaProfiles::names());
    if (chosen.empty() || !TavonaProfiles::find(chosen).empty()) {
        return chosen;
    }
    // A name for a profile that is not there yet (the first one): it is made with the defaults, settings
    // version 0, so the program's setup wizard follows as for any new profile.
    return TavonaSettings().SaveProfile(chosen) ? TavonaProfiles::find(chosen) : "";
}

void TavonaLibraries::CheckSettings(bool, bool, int32_t& result) {
    std::error_code ec;
    if (!m_settings->DataLocation.empty()) {
        result = std::filesystem::is_directory(m_settings->DataLocation, ec) ? 2 : 1;
    } else if (std::string found; m_settings->FindDataLocation(false, found)) {
        // Set in memory only, which is why result 3 asks the caller to save.
        m_settings->DataLocation = found;
        result = 3;
    } else {
        result = 1;
    }
    if (result != 1) {
        completeStations();
    }
}

void TavonaLibraries::ShowSettingsDialog(bool& confirmed) {
    // The dialog edits a copy, so a cancel leaves the live settings untouched. A confirmed copy is
    // assigned into the same object, keeping pointers handed out by Settings valid.
    TavonaSettings edited = *m_settings;
    confirmed = PlayoutDialogs::current().editLibrarySettings(edited);
    if (confirmed) {
        *m_settings = edited;
        completeStations();
    }
}

void TavonaLibraries::completeStations() const {
    const std::string folder = m_settings->DatabaseLocation();
    for (const std::string& name : databaseFiles(folder)) {
        // False also comes back for files that need no completion, so it does not stop the loop.
        StationDatabase::completeStation(folder + "/" + name);
    }
}

std::string TavonaLibraries::ChooseDatabase(const std::string& folder, int32_t, bool, QWidget* owner,
                                            std::nullptr_t) {
    return PlayoutDialogs::current().chooseDatabase(databaseFiles(folder), m_settings->DatabaseName, owner);
}

bool TavonaLibraries::CanEdit(const std::string& reference, bool) const {
    if (reference.empty() || !m_directory) {
        return false;
    }
    const auto contact = m_directory->CurrentContact();
    return contact && contact->Rights()->EditAudio;
}
