/*
 * Keeps a profile's audio folders and cart count, moves them to and from the registry store, and
 * opens the SQLite index that lies in the first folder. The folder list is never empty: the
 * constructor, LoadProfile and setLocations keep at least one entry, possibly an empty string, so
 * other methods read m_locations[0] without a check. Locations count from 1 for callers and in the
 * registry value names, but from 0 in the vector. Replacing the first folder drops the cached
 * index, and index() opens it again when next called.
 */
#include "platform/playout/ClipdeckInterface.h"

#include "platform/playout/PlayoutDialogs.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/RegistryStore.h"

#include <algorithm>
#include <filesystem>

namespace {

using Hive = RegistryStore::Hive;
// More locations than this in a profile is not a store but a damaged key.
constexpr int32_t kMaxLocations = 64;

} // namespace

ClipdeckInterface::ClipdeckInterface() : m_locations(1) {}

ClipdeckInterface::~ClipdeckInterface() = default;

void ClipdeckInterface::LoadProfile(const std::string& name) {
    // The state is reset before the lookup, so an unknown profile keeps the name given but none of
    // the previous profile's folders, cart count or index.
    m_profileName = name;
    m_locations.assign(1, "");
    m_cartCount = kDefaultCartCount;
    m_index.reset();
    const std::string stored = TavonaProfiles::isValidName(name) ? TavonaProfiles::find(name) : "";
    if (stored.empty()) {
        return;
    }
    m_profileName = stored;
    const std::string key = TavonaProfiles::key(stored, "Clipdeck");
    const int32_t count = RegistryStore::readDWORD(Hive::LocalMachine, key, "LocationCount").value_or(1);
    // A count outside 1 to 64 is read as one location: 0 and 65 both give a single entry, while 3
    // reads Location1 to Location3.
    m_locations.assign(static_cast<size_t>(count >= 1 && count <= kMaxLocations ? count : 1), "");
    for (size_t i = 0; i < m_locations.size(); ++i) {
        m_locations[i] =
            RegistryStore::readString(Hive::LocalMachine, key, "Location" + std::to_string(i + 1))
                .value_or("");
    }
    // Goes through the setter so that a stored value out of range becomes the default.
    CartCount(RegistryStore::readDWORD(Hive::LocalMachine, key, "CartCount").value_or(kDefaultCartCount));
}

void ClipdeckInterface::SaveProfile(const std::string& name) {
    if (!TavonaProfiles::isValidName(name)) {
        return;
    }
    const std::string stored = TavonaProfiles::find(name);
    const std::string key = TavonaProfiles::key(stored.empty() ? name : stored, "Clipdeck");
    RegistryStore::writeDWORD(Hive::LocalMachine, key, "LocationCount", LocationCount());
    for (size_t i = 0; i < m_locations.size(); ++i) {
        RegistryStore::writeString(Hive::LocalMachine, key, "Location" + std::to_string(i + 1),
                                   m_locations[i]);
    }
    RegistryStore::writeDWORD(Hive::LocalMachine, key, "CartCount", m_cartCount);
    // From here on the object goes by the name the settings were written under.
    m_profileName = stored.empty() ? name : stored;
}

void ClipdeckInterface::CheckSettings(int32_t& result) {
    std::error_code ec;
    // Once a primary location is set, it alone decides between 2 and 1. A search for another
    // folder happens only when it is empty, so a configured folder that is absent at the moment is
    // not replaced.
    if (!m_locations[0].empty()) {
        result = std::filesystem::is_directory(m_locations[0], ec) ? 2 : 1;
        return;
    }
    std::vector<std::string> found;
    if (FindLocations(false, found)) {
        // Changes this object only; the caller has to call SaveProfile to keep the folders found.
        setLocations(found);
        result = 3;
        return;
    }
    result = 1;
}

bool ClipdeckInterface::LocationsDialog() {
    // Taken before the dialog runs, because folders made during it could not be told from those
    // that were there all along.
    const std::vector<std::string> missing = missingLocations();
    m_remade.clear();
    // The dialog works on a copy, so cancelling leaves the locations as they were. On confirmation
    // only the locations are taken over from it.
    ClipdeckInterface edited;
    edited.m_profileName = m_profileName;
    edited.m_locations = m_locations;
    edited.m_cartCount = m_cartCount;
    edited.StoreExpected = StoreExpected;
    if (!PlayoutDialogs::current().editClipdeckLocations(edited)) {
        return false;
    }
    setLocations(edited.m_locations);
    std::error_code ec;
    for (const auto& folder : missing) {
        // A folder counts as remade when it was missing before, is still in the confirmed list and
        // exists now.
        if (std::find(m_locations.begin(), m_locations.end(), folder) != m_locations.end() &&
            std::filesystem::is_directory(folder, ec)) {
            m_remade.push_back(folder);
        }
    }
    return true;
}

std::vector<std::string> ClipdeckInterface::missingLocations() const {
    std::vector<std::string> missing;
    if (!StoreExpected) {
        return missing;
    }
    std::error_code ec;
    for (const auto& folder : m_locations) {
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            missing.push_back(folder);
        }
    }
    return missing;
}

std::string ClipdeckInterface::Location(int32_t index) const {
    return index >= 1 && index <= LocationCount() ? m_locations[static_cast<size_t>(index - 1)]
                                                  : std::string();
}

void ClipdeckInterface::Location(int32_t index, const std::string& folder) {
    if (index >= 1 && index <= LocationCount()) {
        m_locations[static_cast<size_t>(index - 1)] = folder;
        if (index == 1) {
            // The index lies in the first location, so a change to any other leaves it open.
            m_index.reset();
        }
    }
}

std::string ClipdeckInterface::LocationList() const {
    std::string list;
    for (size_t i = 0; i < m_locations.size(); ++i) {
        list += (i ? "|" : "") + m_locations[i];
    }
    return list;
}

bool ClipdeckInterface::FindLocations(bool, std::vector<std::string>& found) {
    const std::string candidate = LinuxFolders::dataFolder() + "/Korrin/Clipdeck";
    std::error_code ec;
    found.clear();
    if (!std::filesystem::is_directory(candidate, ec)) {
        return false;
    }
    // The same folder is given for every location: with three locations, found holds it three
    // times and setLocations keeps the count.
    found.assign(m_locations.size(), candidate);
    return true;
}

void ClipdeckInterface::CartCount(int32_t count) {
    // References are typed as digits; nine of them is the longest a reference gets.
    m_cartCount = count >= 1 && count <= 999999999 ? count : kDefaultCartCount;
}

std::string ClipdeckInterface::createFolders(const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The folder's presence decides, not the error code: one that existed already passes,
        // while a plain file of that name is reported. Folders after the first failure are not
        // tried.
        if (!std::filesystem::is_directory(folder, ec)) {
            return folder;
        }
    }
    return {};
}

// An empty list becomes one empty entry, and a list of 70 is cut to its first 64, the most that
// LoadProfile accepts.
void ClipdeckInterface::setLocations(std::vector<std::string> folders) {
    if (folders.empty()) {
        folders.emplace_back();
    }
    if (folders.size() > static_cast<size_t>(kMaxLocations)) {
        folders.resize(kMaxLocations);
    }
    m_locations = std::move(folders);
    m_index.reset();
}

// The object keeps ownership of the result. LoadProfile, setLocations and a change of location 1
// destroy it, so callers should fetch it again rather than hold on to the pointer.
PlayoutDatabase* ClipdeckInterface::index() {
    const std::string& primary = m_locations[0];
    if (m_index && m_indexFolder == primary) {
        return m_index.get();
    }
    m_index.reset();
    std::error_code ec;
    if (primary.empty() || !std::filesystem::is_directory(primary, ec)) {
        return nullptr;
    }
    auto db = std::make_unique<PlayoutDatabase>(primary + "/" + kIndexFileName, true);
    db->exec(
        "CREATE TABLE IF NOT EXISTS Items (Ref INTEGER PRIMARY KEY, Title TEXT NOT NULL DEFAULT '', "
        "Artist TEXT NOT NULL DEFAULT '', FileName TEXT NOT NULL UNIQUE, Length REAL NOT NULL DEFAULT 0, "
        "Intro REAL NOT NULL DEFAULT 0, Extro REAL NOT NULL DEFAULT 0, Notes TEXT NOT NULL DEFAULT '')");
    // Stored only after the table statement has run, so an exception before this leaves no
    // half-prepared index and the next call starts afresh.
    m_index = std::move(db);
    m_indexFolder = primary;
    return m_index.get();
}

// Earlier locations win when several hold the same file name. The fallback path names a file that
// was not found, so callers cannot take a result as proof that the file exists.
std::string ClipdeckInterface::audioFilePath(const std::string& fileName) const {
    std::error_code ec;
    for (const auto& folder : m_locations) {
        if (!folder.empty() && std::filesystem::exists(folder + "/" + fileName, ec)) {
            return folder + "/" + fileName;
        }
    }
    return m_locations[0] + "/" + fileName;
}
