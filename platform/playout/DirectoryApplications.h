#pragma once

#include <cstdint>
#include <memory>

class cApplication;
class PlayoutDatabase;

// The programs registered with an open directory (one row per program type and process).
class DirectoryApplications {
public:
    // result: 0 done, 2 no directory open.
    void Register(int32_t applicationType, const cApplication* application, int32_t& result);
    void Unregister(int32_t applicationType, const cApplication* application, int32_t& result);
    // Registrations of this process, for checks.
    int32_t count(int32_t applicationType) const;

private:
    friend class DirectoryInterface;
    std::shared_ptr<PlayoutDatabase> m_db;
};
