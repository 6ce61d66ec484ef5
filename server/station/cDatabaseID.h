#pragma once

#include "platform/utility/tyDateTime.h"

#include <string>

// The identity of one station database as a client sees it.
class cDatabaseID {
public:
    std::string id;   // file title of the database file
    std::string Name; // the database's description

    // Fills the object from a database file when it is a station database of an accepted version; otherwise
    // leaves it as it was. Never shows anything and never changes the file.
    void LoadFromFile(const std::string& strFilename);
    // The file that the last LoadFromFile accepted, as found on disk; "" until then.
    const std::string& FilePath() const { return m_filePath; }
    // Why the last LoadFromFile could not read its file; "" when it was read (accepted or not).
    const std::string& ReadError() const { return m_readError; }
    // Why the last LoadFromFile did not accept its file, as the operator reads it: unreadable, not a station
    // database, or too old a version; "" when it was accepted.
    const std::string& LeftOutReason() const { return m_leftOut; }

    tyDateTime LastAccess() const { return m_lastAccess; }
    void LastAccess(const tyDateTime& value) { m_lastAccess = value; }

    std::string Serialisation() const;
    void Serialisation(const std::string& text);

private:
    tyDateTime m_lastAccess;
    std::string m_filePath;
    std::string m_readError;
    std::string m_leftOut;
};
