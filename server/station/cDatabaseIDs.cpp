/*
 * Keeps the list of accepted databases and, beside it, the list of files that were left out with
 * their reasons. A folder load makes a fresh entry for each matching file and sends it to one list
 * or the other. Lookup, adding and removal share one search, which turns an id or a 1-based index
 * into a vector position.
 */
#include "server/station/cDatabaseIDs.h"

#include "platform/db/Database.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/cFileUtility.h"
#include "server/general/krGeneral.h"

#include <algorithm>

std::ptrdiff_t cDatabaseIDs::find(const Key& key) const {
    if (const auto* index = std::get_if<int32_t>(&key)) {
        // With three entries, index 1 gives position 0 and index 3 gives position 2, while 0 and 4
        // give -1.
        return *index >= 1 && *index <= Count() ? *index - 1 : -1;
    }
    const std::string& id = std::get<std::string>(key);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (AnsiText::equalNoCase(m_items[i]->id, id)) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

bool cDatabaseIDs::Add(std::shared_ptr<cDatabaseID> clsDatabaseID) {
    // The null test comes first because the id is read through the pointer.
    if (!clsDatabaseID || find(clsDatabaseID->id) >= 0) {
        return false;
    }
    m_items.push_back(std::move(clsDatabaseID));
    return true;
}

bool cDatabaseIDs::Remove(const Key& key) {
    const auto at = find(key);
    if (at < 0) {
        return false;
    }
    m_items.erase(m_items.begin() + at);
    return true;
}

std::shared_ptr<cDatabaseID> cDatabaseIDs::Item(const Key& key) const {
    const auto at = find(key);
    return at < 0 ? nullptr : m_items[static_cast<size_t>(at)];
}

void cDatabaseIDs::LoadFromFolder(const std::string& strFolder) {
    if (!FileUtility.FolderExists(strFolder)) {
        return;
    }
    int32_t handle = 0;
    std::string name;
    FileUtility.FindFirst(strFolder + "/*" + kDatabaseExtension, 0, handle, name);
    while (!name.empty()) {
        auto entry = std::make_shared<cDatabaseID>();
        entry->LoadFromFile(strFolder + "/" + name);
        // The entry is new, so its id is empty unless the load accepted the file and set it. Add
        // may still refuse it as a duplicate id; the earlier entry then stays.
        if (!entry->id.empty()) {
            Add(entry);
        } else if (!entry->LeftOutReason().empty()) {
            const std::string file = strFolder + "/" + name;
            // A second load of the folder meets the same files again, so the path is compared to
            // keep one record per file, with its first reason.
            const bool known = std::any_of(m_leftOut.begin(), m_leftOut.end(),
                                           [&](const LeftOutFile& u) { return u.file == file; });
            if (!known) {
                m_leftOut.push_back({file, entry->LeftOutReason()});
            }
        }
        name = FileUtility.FindNext(handle);
    }
    CloseFind(handle);
}

void cDatabaseIDs::NoteMissing(const std::string& strFolder, const std::string& fileName) {
    if (fileName.empty()) {
        return;
    }
    const std::string file = strFolder + "/" + fileName;
    // The path is joined in the same way as in LoadFromFolder, so plain string comparison finds a
    // file already noted.
    if (FileUtility.FileExists(file) || std::any_of(m_leftOut.begin(), m_leftOut.end(),
                                                    [&](const LeftOutFile& u) { return u.file == file; })) {
        return;
    }
    m_leftOut.push_back({file, "The profile's station database " + file + " does not exist"});
}
