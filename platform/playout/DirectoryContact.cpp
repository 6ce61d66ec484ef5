/*
 * Reads and writes one person's row in the Contacts table, found by its Guid, and checks passwords
 * by repeating the stored hash's derivation. The constructor sets only the database and the Guid,
 * so reload() has to run before the name, rights and password fields mean anything. Salt, hash and
 * iteration count belong together and are replaced together. The rights object is shared with
 * callers, who change it and then call SaveRights.
 */
#include "platform/playout/DirectoryContact.h"

#include "platform/playout/ContactRights.h"
#include "platform/playout/PlayoutError.h"
#include "platform/playout/PlayoutSqlite.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace {

constexpr size_t kSaltBytes = 16;
// Also the only hash length CheckPassword accepts, so changing it would make the passwords already
// stored fail.
constexpr size_t kHashBytes = 32;

// The same digest, salt and iteration count give the same bytes, which is what lets CheckPassword
// compare. A failure throws, so the zero-filled buffer is never returned as a hash.
std::string derive(const std::string& digest, const std::string& salt, int32_t iterations) {
    std::string out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1) {
        throw PlayoutError(perStoreFailed, "DirectoryContact", "password hashing failed");
    }
    return out;
}

} // namespace

DirectoryContact::DirectoryContact(std::shared_ptr<PlayoutDatabase> db, std::string guid)
    : m_db(std::move(db)), m_guid(std::move(guid)), m_rights(std::make_shared<ContactRights>()) {}

std::shared_ptr<DirectoryContact> DirectoryContact::standIn(int32_t iterations) {
    // There is no database behind this contact, so reload, SetPassword and SaveRights must not be
    // called on it.
    auto contact = std::make_shared<DirectoryContact>(nullptr, std::string());
    contact->m_rights->LoginAllowed = false;
    contact->m_salt.assign(kSaltBytes, '\0');
    contact->m_hash.assign(kHashBytes, '\0');
    // Random, so no digest is known to match it.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(contact->m_salt.data()), static_cast<int>(kSaltBytes)) !=
            1 ||
        RAND_bytes(reinterpret_cast<unsigned char*>(contact->m_hash.data()), static_cast<int>(kHashBytes)) !=
            1) {
        throw PlayoutError(perStoreFailed, "DirectoryContact.standIn", "no random salt available");
    }
    // CheckPassword returns at once for a count below 1, which would skip the derivation whose
    // cost is wanted here.
    contact->m_iterations = std::max<int32_t>(iterations, 1);
    return contact;
}

bool DirectoryContact::reload() {
    auto stmt = m_db->prepare("SELECT LoginName, VCard, LoginAllowed, EditAudio, Salt, Hash, Iterations "
                              "FROM Contacts WHERE Guid = ?1");
    stmt.bind(1, m_guid);
    if (!stmt.step()) {
        // The fields keep their earlier values when the row is gone.
        return false;
    }
    m_loginName = stmt.text(0);
    m_vcard = stmt.text(1);
    // Written into the existing object, so holders of Rights() see the new values, and changes not
    // yet saved are lost.
    m_rights->LoginAllowed = stmt.integer(2) != 0;
    m_rights->EditAudio = stmt.integer(3) != 0;
    m_salt = stmt.text(4);
    m_hash = stmt.text(5);
    m_iterations = static_cast<int32_t>(stmt.integer(6));
    return true;
}

bool DirectoryContact::CheckPassword(const std::string& digest) const {
    // The comparison below reads 32 bytes of m_hash, so another length has to be refused first.
    if (m_hash.size() != kHashBytes || m_salt.empty() || m_iterations < 1) {
        return false;
    }
    const std::string candidate = derive(digest, m_salt, m_iterations);
    return CRYPTO_memcmp(candidate.data(), m_hash.data(), kHashBytes) == 0;
}

void DirectoryContact::SetPassword(const std::string& digest, int32_t iterations) {
    if (iterations < 1) {
        throw PlayoutError(perOutOfRange, "DirectoryContact.SetPassword", "iterations must be above 0");
    }
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1) {
        throw PlayoutError(perStoreFailed, "DirectoryContact.SetPassword", "no random salt available");
    }
    const std::string hash = derive(digest, salt, iterations);
    m_db->prepare("UPDATE Contacts SET Salt = ?1, Hash = ?2, Iterations = ?3 WHERE Guid = ?4")
        .bindBlob(1, salt)
        .bindBlob(2, hash)
        .bind(3, iterations)
        .bind(4, m_guid)
        .run();
    // Set after the row is written, so a write that throws leaves the old salt, hash and count in
    // memory, still matching each other.
    m_salt = salt;
    m_hash = hash;
    m_iterations = iterations;
}

void DirectoryContact::SaveRights() {
    m_db->prepare("UPDATE Contacts SET LoginAllowed = ?1, EditAudio = ?2 WHERE Guid = ?3")
        .bind(1, int64_t{m_rights->LoginAllowed ? 1 : 0})
        .bind(2, int64_t{m_rights->EditAudio ? 1 : 0})
        .bind(3, m_guid)
        .run();
}
