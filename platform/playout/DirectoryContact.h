#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ContactRights;
class PlayoutDatabase;

// One person of the user directory. The password is kept only as a salted PBKDF2-HMAC-SHA256 hash of the
// login digest (the 32 lower-case hexadecimal digits of the password's MD5 digest).
class DirectoryContact {
public:
    // Iterations for new password hashes.
    static constexpr int32_t kDefaultPasswordIterations = 600000;

    DirectoryContact(std::shared_ptr<PlayoutDatabase> db, std::string guid);
    // A contact of no one, for a login name the directory does not know: its password check costs what a
    // contact's with that many iterations costs and matches nothing, so the time of a refusal does not tell
    // which names exist. It may not log in.
    static std::shared_ptr<DirectoryContact> standIn(int32_t iterations);

    const std::string& LoginName() const { return m_loginName; }
    const std::string& Guid() const { return m_guid; }
    const std::string& VCard() const { return m_vcard; }
    std::shared_ptr<ContactRights> Rights() const { return m_rights; }

    // True when digest is the login digest of the contact's password; constant-time comparison. A contact
    // without a password never matches.
    bool CheckPassword(const std::string& digest) const;
    bool HasPassword() const { return !m_hash.empty(); }
    // Stores a new salted hash of the digest. Fewer iterations are for test fixtures only.
    void SetPassword(const std::string& digest, int32_t iterations = kDefaultPasswordIterations);
    // Writes the rights object's values to the directory.
    void SaveRights();

    // Reads the contact's row again; false when it is gone.
    bool reload();

private:
    std::shared_ptr<PlayoutDatabase> m_db;
    std::string m_guid;
    std::string m_loginName;
    std::string m_vcard;
    std::shared_ptr<ContactRights> m_rights;
    std::string m_salt;
    std::string m_hash;
    int32_t m_iterations = 0;
};
