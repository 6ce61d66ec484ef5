/*
 * Opens the user directory, an SQLite file in a folder, and finds, adds, lists, removes and logs
 * in its contacts. The folder of a profile is a registry value, read by OpenDefaultDirectory and
 * written by OpenDirectory once opening has worked. Both go through open(), which makes the tables
 * and shares the database handle with m_applications; contacts made here hold the same handle. The
 * logged-in contact, m_current, is dropped when a directory is opened or closed and when that
 * contact is removed.
 */
#include "platform/playout/DirectoryInterface.h"

#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/PlayoutDialogs.h"
#include "platform/playout/PlayoutError.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/RegistryStore.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace {

const std::string kLocationValue = "Location";

std::string newGuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        throw PlayoutError(perStoreFailed, "DirectoryInterface", "no random data for a GUID");
    }
    // These two lines mark the random bytes as a version 4 UUID: 0xA7 in b[6] becomes 0x47, and
    // 0xFF in b[8] becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // The text takes 38 characters, 32 digits, 4 hyphens and 2 braces, plus the closing null.
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// An invalid profile name and a value never set both give "", which open() refuses with a message.
std::string storedLocation(const std::string& profile) {
    if (!TavonaProfiles::isValidName(profile)) {
        return "";
    }
    return RegistryStore::readString(RegistryStore::Hive::LocalMachine,
                                     TavonaProfiles::key(profile, "Directory"), kLocationValue)
        .value_or("");
}

} // namespace

DirectoryInterface::~DirectoryInterface() = default;

bool DirectoryInterface::open(const std::string& folder, bool create) {
    // Everything of the previous directory is let go first, so a failed open leaves no directory
    // open rather than the old one.
    m_db.reset();
    m_applications.m_db.reset();
    m_current.reset();
    m_openError.clear();
    std::error_code ec;
    if (folder.empty()) {
        m_openError = "no folder is set";
        return false;
    }
    if (create) {
        std::filesystem::create_directories(folder, ec);
    }
    const std::string path = folder + "/" + kFileName;
    if (!create && !std::filesystem::exists(path, ec)) {
        m_openError = path + " does not exist";
        return false;
    }
    try {
        auto db = std::make_shared<PlayoutDatabase>(path, create);
        // Both tables are made only where they are missing, so an existing directory keeps its
        // rows. NOCASE on LoginName makes "Anna" and "anna" the same name, for the unique rule as
        // well as for lookups.
        db->exec("CREATE TABLE IF NOT EXISTS Contacts (Guid TEXT PRIMARY KEY, LoginName TEXT NOT NULL UNIQUE "
                 "COLLATE NOCASE, VCard TEXT NOT NULL DEFAULT '', LoginAllowed INTEGER NOT NULL DEFAULT 0, "
                 "EditAudio INTEGER NOT NULL DEFAULT 0, Salt BLOB, Hash BLOB, Iterations INTEGER NOT NULL "
                 "DEFAULT 0);"
                 "CREATE TABLE IF NOT EXISTS Applications (Type INTEGER NOT NULL, Title TEXT NOT NULL, "
                 "Process INTEGER NOT NULL)");
        // Reached only when the tables are in place; an exception before this leaves m_db null.
        m_db = db;
    } catch (const PlayoutError& e) {
        // The store's own words end the description, after what it was doing.
        const std::string description = e.Description();
        // Searching from the end keeps the last part: "opening: step: disk full" is cut to "disk
        // full", the 2 skipping the colon and the space.
        const size_t colon = description.rfind(": ");
        m_openError =
            kFileName + ": " + (colon == std::string::npos ? description : description.substr(colon + 2));
        return false;
    }
    m_folder = folder;
    m_applications.m_db = m_db;
    return true;
}

void DirectoryInterface::OpenDefaultDirectory(bool create, bool& failed) {
    failed = !open(storedLocation(Profile), create);
}

bool DirectoryInterface::DefaultDirectoryMissing() const {
    const std::string folder = storedLocation(Profile);
    std::error_code ec;
    // False when no folder is configured: missing means that a folder is set but holds no
    // directory file.
    return !folder.empty() && !std::filesystem::exists(folder + "/" + kFileName, ec);
}

void DirectoryInterface::OpenDirectory(const std::string& folder, const std::string&, bool create, bool,
                                       bool& ok) {
    ok = open(folder, create);
    // The folder is remembered only after it has opened, so a failed attempt does not overwrite
    // the profile's working setting.
    if (ok && TavonaProfiles::isValidName(Profile)) {
        RegistryStore::writeString(RegistryStore::Hive::LocalMachine,
                                   TavonaProfiles::key(Profile, "Directory"), kLocationValue, folder);
    }
}

void DirectoryInterface::CloseDirectory(int32_t& result) {
    // Only this object's shares of the database are given up. A contact still held by a caller
    // keeps the database open until it is released.
    m_current.reset();
    m_applications.m_db.reset();
    m_db.reset();
    m_folder.clear();
    result = 0;
}

std::shared_ptr<DirectoryContact> DirectoryInterface::FindContact(const std::string& loginName) {
    if (!m_db || loginName.empty()) {
        return nullptr;
    }
    // The column's own collation applies here, so the case of ASCII letters in the login name does
    // not matter.
    auto stmt = m_db->prepare("SELECT Guid FROM Contacts WHERE LoginName = ?1");
    stmt.bind(1, loginName);
    if (!stmt.step()) {
        return nullptr;
    }
    auto contact = std::make_shared<DirectoryContact>(m_db, stmt.text(0));
    // The row may have been deleted by another process between the two reads; that counts as not
    // found.
    return contact->reload() ? contact : nullptr;
}

std::shared_ptr<DirectoryContact> DirectoryInterface::StandInContact() {
    int64_t iterations = 0;
    if (m_db) {
        // Takes the highest count among contacts that have a password, so the check costs as much
        // as the most expensive real one. A NULL hash has a NULL length and drops out.
        auto stmt = m_db->prepare("SELECT MAX(Iterations) FROM Contacts WHERE length(Hash) > 0");
        if (stmt.step()) {
            iterations = stmt.integer(0);
        }
    }
    // Covers a closed directory as well as one where no contact has a password yet.
    if (iterations < 1) {
        iterations = DirectoryContact::kDefaultPasswordIterations;
    }
    // Limited before the cast, since a larger stored number would not fit an int32_t.
    return DirectoryContact::standIn(static_cast<int32_t>(std::min<int64_t>(iterations, INT32_MAX)));
}

// Returns 0 when logged in, 2 with no directory open, 1024 for a null contact or one whose row is
// gone, and 8 when the contact may not log in. A refusal leaves m_current as it was. Passwords are
// compared in CheckPassword, not here.
int32_t DirectoryInterface::Login(const std::shared_ptr<DirectoryContact>& contact, int32_t,
                                  const std::string&) {
    if (!m_db) {
        return 2;
    }
    if (!contact) {
        return 1024;
    }
    // The directory's own record decides, not the caller's copy.
    auto fresh = std::make_shared<DirectoryContact>(m_db, contact->Guid());
    if (!fresh->reload()) {
        return 1024;
    }
    if (!fresh->Rights()->LoginAllowed) {
        return 8;
    }
    // Keeps the freshly read object, so later changes to the caller's contact do not reach
    // m_current.
    m_current = fresh;
    return 0;
}

void DirectoryInterface::ShowSettingsDialog() {
    PlayoutDialogs::current().showDirectorySettings(*this);
}

std::string DirectoryInterface::DirectoryLocation() const {
    // An open directory's folder comes first, as OpenDirectory may have opened one that the
    // profile does not name.
    return m_db ? m_folder : storedLocation(Profile);
}

bool DirectoryInterface::FindDirectoryLocation(bool, std::string& found) {
    const std::string candidate = LinuxFolders::dataFolder() + "/Korrin/Directory";
    std::error_code ec;
    // Looks for the database file itself, so an empty folder of that name is not taken for a
    // directory.
    if (std::filesystem::exists(candidate + "/" + kFileName, ec)) {
        found = candidate;
        return true;
    }
    found.clear();
    return false;
}

std::shared_ptr<DirectoryContact> DirectoryInterface::AddContact(const std::string& loginName,
                                                                 const std::string& vcard,
                                                                 const ContactRights& rights) {
    // FindContact ignores case, so adding "ANNA" beside "anna" returns null here instead of
    // failing on the unique column.
    if (!m_db || loginName.empty() || FindContact(loginName)) {
        return nullptr;
    }
    const std::string guid = newGuid();
    // No password columns are set, so Iterations stays 0 and CheckPassword refuses every digest
    // until SetPassword has run.
    m_db->prepare(
            "INSERT INTO Contacts (Guid, LoginName, VCard, LoginAllowed, EditAudio) VALUES (?1, ?2, ?3, ?4, "
            "?5)")
        .bind(1, guid)
        .bind(2, loginName)
        .bind(3, vcard)
        .bind(4, int64_t{rights.LoginAllowed ? 1 : 0})
        .bind(5, int64_t{rights.EditAudio ? 1 : 0})
        .run();
    auto contact = std::make_shared<DirectoryContact>(m_db, guid);
    // The new object knows only its Guid; this fills in the rest from the row just written.
    contact->reload();
    return contact;
}

std::vector<std::shared_ptr<DirectoryContact>> DirectoryInterface::Contacts() {
    std::vector<std::shared_ptr<DirectoryContact>> contacts;
    if (!m_db) {
        return contacts;
    }
    auto stmt = m_db->prepare("SELECT Guid FROM Contacts ORDER BY LoginName COLLATE NOCASE");
    while (stmt.step()) {
        auto contact = std::make_shared<DirectoryContact>(m_db, stmt.text(0));
        // A contact deleted while the list is being built is left out.
        if (contact->reload()) {
            contacts.push_back(std::move(contact));
        }
    }
    return contacts;
}

bool DirectoryInterface::RemoveContact(const std::string& loginName) {
    const auto contact = FindContact(loginName);
    if (!contact) {
        return false;
    }
    m_db->prepare("DELETE FROM Contacts WHERE Guid = ?1").bind(1, contact->Guid()).run();
    // Compared by Guid because Login keeps an object of its own, so the pointers would differ for
    // the same person.
    if (m_current && m_current->Guid() == contact->Guid()) {
        m_current.reset();
    }
    return true;
}
