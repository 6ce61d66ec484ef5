#pragma once

#include "platform/playout/DirectoryApplications.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ContactRights;
class DirectoryContact;
class PlayoutDatabase;

// The user directory: contacts with their rights and password hashes, in "directory.db" of the directory's
// folder. One contact at a time is logged in through this object.
class DirectoryInterface {
public:
    static inline const std::string kFileName = "directory.db";

    // Set before opening, in this order by the program; only Profile has an effect here.
    int32_t DebugLevel = 0;
    std::string Profile;
    int32_t ApplicationType = 0;
    std::string ProductName;
    int32_t Options = 0;

    ~DirectoryInterface();

    // Opens the directory of the profile's stored folder; failed when there is none or it cannot be opened.
    // create: make the directory file when it is missing.
    void OpenDefaultDirectory(bool create, bool& failed);
    // Opens the directory in folder (creating folder and file when create is set) and stores the folder as
    // the profile's directory location.
    void OpenDirectory(const std::string& folder, const std::string& name, bool create, bool flag, bool& ok);
    // Why the last open failed ("" after one that worked).
    const std::string& OpenError() const { return m_openError; }
    // The profile's stored folder holds no directory file: one was expected there (it is stored only once a
    // directory was opened in it), so making a new, empty one is the operator's call.
    bool DefaultDirectoryMissing() const;
    // result 0; logs out.
    void CloseDirectory(int32_t& result);
    bool isOpen() const { return m_db != nullptr; }

    std::shared_ptr<DirectoryContact> FindContact(const std::string& loginName);
    // A stand-in for a login name FindContact does not know, whose password check costs as much as the
    // costliest of this directory's contacts (the default cost when none has a password yet).
    std::shared_ptr<DirectoryContact> StandInContact();
    // 0 logged in; 2 no directory open; 8 the contact lacks the login right; 1024 no such contact here.
    int32_t Login(const std::shared_ptr<DirectoryContact>& contact, int32_t applicationType,
                  const std::string& productName);
    void Logout() { m_current.reset(); }
    std::shared_ptr<DirectoryContact> CurrentContact() const { return m_current; }

    DirectoryApplications& Applications() { return m_applications; }
    void ShowSettingsDialog();

    // The open directory's folder, else the profile's stored one.
    std::string DirectoryLocation() const;
    bool FindDirectoryLocation(bool flag, std::string& found);

    // A new contact with the rights given; nothing when the login name is taken or no directory is open.
    std::shared_ptr<DirectoryContact> AddContact(const std::string& loginName, const std::string& vcard,
                                                 const ContactRights& rights);
    // Every contact, by login name without regard to case; empty when no directory is open.
    std::vector<std::shared_ptr<DirectoryContact>> Contacts();
    // False when there is no such contact or no directory is open. The current contact, when removed, is
    // logged out.
    bool RemoveContact(const std::string& loginName);

private:
    bool open(const std::string& folder, bool create);

    std::shared_ptr<PlayoutDatabase> m_db;
    std::string m_folder;
    std::string m_openError;
    std::shared_ptr<DirectoryContact> m_current;
    DirectoryApplications m_applications;
};
