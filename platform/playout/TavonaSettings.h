#pragma once

#include <cstdint>
#include <string>

// The settings of one playout profile, kept as values of the profile's registry key. Changes stay in the
// object until SaveProfile writes them.
class TavonaSettings {
public:
    // Station modes.
    static constexpr int32_t smNone = 0;
    static constexpr int32_t smSeveralStations = 1;
    static constexpr int32_t smSingleStation = 2;

    float SettingsVersion = 0.0f;
    // The playout data folder; "" when there is none.
    std::string DataLocation;
    int32_t StationMode = smSingleStation;
    // 255 always on air, 50 sometimes, 0 never.
    int32_t OnAirMode = 0;
    bool SegueEditorWarning = false;
    bool QuitNeedsLogin = false;
    bool WindowsLogin = false;
    // File name of the station database chosen for a single station, within DatabaseLocation.
    std::string DatabaseName;

    const std::string& ProfileName() const { return m_profileName; }
    // The folder of the station databases: the data location itself.
    std::string DatabaseLocation() const { return DataLocation; }
    std::string DataFolder() const { return DataLocation; }

    // ok is false when the profile does not exist (or its name is not valid); the settings then hold the
    // defaults and the profile's name, so that a later SaveProfile creates it.
    void LoadProfile(const std::string& name, bool& ok);
    void SaveProfile(const std::string& name, bool& ok);
    bool SaveProfile(const std::string& name);

    // Looks for an existing data folder in the usual place (docs/playout.md).
    bool FindDataLocation(bool flag, std::string& found);

private:
    std::string m_profileName;
};
