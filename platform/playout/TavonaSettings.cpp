/*
 * Moves one profile's settings between this object and its registry key. Loading resets the
 * object, resolves the name to its stored spelling and reads each value with a fallback, so a key
 * with missing values still loads. Saving resolves the name the same way and writes the values one
 * after another. The version is held as text, the flags as numbers 0 and 1.
 */
#include "platform/playout/TavonaSettings.h"

#include "platform/playout/TavonaProfiles.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/RegistryStore.h"

#include <charconv>
#include <filesystem>

namespace {

using Hive = RegistryStore::Hive;

std::string readText(const std::string& key, const std::string& name, const std::string& fallback) {
    return RegistryStore::readString(Hive::LocalMachine, key, name).value_or(fallback);
}

int32_t readNumber(const std::string& key, const std::string& name, int32_t fallback) {
    return RegistryStore::readDWORD(Hive::LocalMachine, key, name).value_or(fallback);
}

// Reads the leading number of the text, with a point as decimal sign whatever the locale: "3.5"
// gives 3.5. Text that does not start with a number gives 0, the same as a missing value.
float readVersion(const std::string& key) {
    const std::string text = readText(key, "SettingsVersion", "0");
    float v = 0.0f;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    return res.ec == std::errc() ? v : 0.0f;
}

std::string versionText(float v) {
    char buf[32];
    // Writes the shortest text that reads back as the same float, so 3.0 becomes "3". The buffer
    // has ample room for it, and res.ptr marks the end because no terminating zero is written.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

} // namespace

void TavonaSettings::LoadProfile(const std::string& name, bool& ok) {
    *this = TavonaSettings();
    // Kept even when the look-up below fails, so the caller can still save under this name.
    m_profileName = name;
    const std::string stored = TavonaProfiles::isValidName(name) ? TavonaProfiles::find(name) : "";
    ok = !stored.empty();
    if (!ok) {
        return;
    }
    m_profileName = stored;
    const std::string key = TavonaProfiles::key(stored);
    SettingsVersion = readVersion(key);
    DataLocation = readText(key, "DataLocation", "");
    StationMode = readNumber(key, "StationMode", smSingleStation);
    OnAirMode = readNumber(key, "OnAirMode", 0);
    // Any number but 0 counts as true, here and for the two flags below.
    SegueEditorWarning = readNumber(key, "SegueEditorWarning", 0) != 0;
    QuitNeedsLogin = readNumber(key, "QuitNeedsLogin", 0) != 0;
    WindowsLogin = readNumber(key, "WindowsLogin", 0) != 0;
    DatabaseName = readText(key, "DatabaseName", "");
}

void TavonaSettings::SaveProfile(const std::string& name, bool& ok) {
    ok = false;
    if (!TavonaProfiles::isValidName(name)) {
        return;
    }
    // An existing profile is written under its stored spelling: saving "main" over a stored "Main"
    // updates "Main".
    const std::string stored = TavonaProfiles::find(name);
    const std::string key = TavonaProfiles::key(stored.empty() ? name : stored);
    // The chain stops at the first write that fails. Values written before it stay in the
    // registry, so ok false can leave a partly updated profile.
    ok = RegistryStore::writeString(Hive::LocalMachine, key, "SettingsVersion",
                                    versionText(SettingsVersion)) &&
         RegistryStore::writeString(Hive::LocalMachine, key, "DataLocation", DataLocation) &&
         RegistryStore::writeDWORD(Hive::LocalMachine, key, "StationMode", StationMode) &&
         RegistryStore::writeDWORD(Hive::LocalMachine, key, "OnAirMode", OnAirMode) &&
         RegistryStore::writeDWORD(Hive::LocalMachine, key, "SegueEditorWarning",
                                   SegueEditorWarning ? 1 : 0) &&
         RegistryStore::writeDWORD(Hive::LocalMachine, key, "QuitNeedsLogin", QuitNeedsLogin ? 1 : 0) &&
         RegistryStore::writeDWORD(Hive::LocalMachine, key, "WindowsLogin", WindowsLogin ? 1 : 0) &&
         RegistryStore::writeString(Hive::LocalMachine, key, "DatabaseName", DatabaseName);
    if (ok) {
        m_profileName = stored.empty() ? name : stored;
    }
}

bool TavonaSettings::SaveProfile(const std::string& name) {
    bool ok = false;
    SaveProfile(name, ok);
    return ok;
}

bool TavonaSettings::FindDataLocation(bool, std::string& found) {
    const std::string candidate = LinuxFolders::dataFolder() + "/Korrin/Tavona";
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) {
        found = candidate;
        return true;
    }
    // The caller's text is emptied on failure too, so no earlier value survives in it.
    found.clear();
    return false;
}
