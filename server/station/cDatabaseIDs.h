#pragma once

#include "server/station/cDatabaseID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The station databases of a folder, keyed by id (letter case ignored), in the order they were added.
class cDatabaseIDs {
public:
    // A key is an id or a 1-based index.
    using Key = std::variant<std::string, int32_t>;

    // False for nothing, or when an entry with that id exists already (the list is unchanged).
    bool Add(std::shared_ptr<cDatabaseID> clsDatabaseID);
    bool Remove(const Key& key);
    // nullptr when there is no such entry.
    std::shared_ptr<cDatabaseID> Item(const Key& key) const;
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }

    // Adds every accepted station database of the folder, in the order of the folder listing; entries already
    // present stay. A missing folder adds nothing.
    void LoadFromFolder(const std::string& strFolder);
    // The profile's own station database (its file name in the folder; "" for a profile without one) is
    // named among the files left out when it is missing: otherwise a list without it would give no reason.
    void NoteMissing(const std::string& strFolder, const std::string& fileName);
    // The database files that the loads left out, each with the reason (cDatabaseID::LeftOutReason), once
    // per file.
    struct LeftOutFile {
        std::string file;
        std::string reason;
    };
    const std::vector<LeftOutFile>& LeftOut() const { return m_leftOut; }

private:
    // Position of the entry, or -1.
    std::ptrdiff_t find(const Key& key) const;

    std::vector<std::shared_ptr<cDatabaseID>> m_items;
    std::vector<LeftOutFile> m_leftOut;
};
