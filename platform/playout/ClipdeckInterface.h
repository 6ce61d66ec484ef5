#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PlayoutDatabase;

// The audio store of a profile: its folders ("locations", the first one primary), the number of audio
// references (1 to CartCount) and the index of its items ("clipdeck.db" in the primary location).
class ClipdeckInterface {
public:
    static inline const std::string kIndexFileName = "clipdeck.db";
    static constexpr int32_t kDefaultCartCount = 9999;

    ClipdeckInterface();
    ~ClipdeckInterface();

    // Accepted; no effect in the stand-in.
    int32_t LoadOption = 0;

    void LoadProfile(const std::string& name);
    void SaveProfile(const std::string& name);
    const std::string& ProfileName() const { return m_profileName; }
    // 1 not usable, 2 fine, 3 locations found and set, to be saved.
    void CheckSettings(int32_t& result);
    // True when the user confirmed the locations dialog (the locations are then changed).
    bool LocationsDialog();
    // The locations that were missing when the last confirmed locations dialog opened and that it made anew,
    // empty: a store was expected there.
    const std::vector<std::string>& RemadeLocations() const { return m_remade; }
    // The non-empty locations that are not folders, where a store is expected; none while a store is being
    // set up (StoreExpected false), whose folders are made as a matter of course.
    std::vector<std::string> missingLocations() const;
    bool StoreExpected = true;

    // Index from 1; "" outside 1..LocationCount.
    std::string Location(int32_t index) const;
    void Location(int32_t index, const std::string& folder);
    int32_t LocationCount() const { return static_cast<int32_t>(m_locations.size()); }
    std::string LocationList() const;
    // found gets one folder for each location 1..LocationCount (found[0] for location 1).
    bool FindLocations(bool flag, std::vector<std::string>& found);
    int32_t CartCount() const { return m_cartCount; }
    void CartCount(int32_t count);

    // Makes each non-empty folder of the list that does not exist yet, with its parents. Returns the first
    // that is not a folder afterwards, "" when all are.
    static std::string createFolders(const std::vector<std::string>& folders);
    std::string createMissingLocations() const { return createFolders(m_locations); }

    // Replaces every location (at least one is kept).
    void setLocations(std::vector<std::string> folders);
    // The store's index, opened (and created in the primary location) on first use; nullptr when the primary
    // location is missing or not a folder. Throws PlayoutError when the file is not an index.
    PlayoutDatabase* index();
    // Path of an audio file name in the first location that holds it; in the primary location otherwise.
    std::string audioFilePath(const std::string& fileName) const;

private:
    std::string m_profileName;
    std::vector<std::string> m_locations;
    int32_t m_cartCount = kDefaultCartCount;
    std::unique_ptr<PlayoutDatabase> m_index;
    std::string m_indexFolder;
    std::vector<std::string> m_remade;
};
