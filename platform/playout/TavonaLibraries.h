#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DirectoryInterface;
class QWidget;
class TavonaSettings;

// The playout library: the chosen profile's settings and the directory the program logged in to.
class TavonaLibraries {
public:
    TavonaLibraries();
    ~TavonaLibraries();

    int32_t DebugLevel = 0;
    // Accepted; no effect in the stand-in.
    bool LibraryFlag = false;

    // The forced name when it names a stored profile (spelled as stored), else the dialog's choice; "" when
    // none. A forced name that is not a valid profile name gives "" without asking.
    std::string ChooseProfile(const std::string& forcedName, bool allowDialog);

    // Both names give the same object, the settings of the loaded profile.
    std::shared_ptr<TavonaSettings> Settings() const { return m_settings; }
    std::shared_ptr<TavonaSettings> LibrarySettings() const { return m_settings; }

    // result: 1 not usable, 2 fine, 3 discovered (a data folder was found and set) and to be saved. With a
    // usable data folder, its station databases not completed yet are completed (StationDatabase).
    void CheckSettings(bool flag1, bool flag2, int32_t& result);
    // Confirmed settings complete the station databases of their data folder as CheckSettings does.
    void ShowSettingsDialog(bool& confirmed);

    void Directory(std::shared_ptr<DirectoryInterface> directory) { m_directory = std::move(directory); }
    std::shared_ptr<DirectoryInterface> Directory() const { return m_directory; }

    // File name of the chosen station database (files ending ".mdb") within folder; "" for none.
    std::string ChooseDatabase(const std::string& folder, int32_t type, bool flag, QWidget* owner,
                               std::nullptr_t none = nullptr);

    // True when the directory's current contact holds the audio-editing right and the reference is given.
    bool CanEdit(const std::string& reference, bool flag) const;

private:
    void completeStations() const;

    std::shared_ptr<TavonaSettings> m_settings;
    std::shared_ptr<DirectoryInterface> m_directory;
};
