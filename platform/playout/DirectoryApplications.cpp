/*
 * Adds, removes and counts rows of the Applications table, tied to the running process by its
 * process id. The database handle is shared with DirectoryInterface, which sets it on a successful
 * open and clears it on closing; without it the calls do nothing but report that.
 */
#include "platform/playout/DirectoryApplications.h"

#include "platform/playout/PlayoutSqlite.h"
#include "platform/utility/cApplication.h"

#include <unistd.h>

void DirectoryApplications::Register(int32_t applicationType, const cApplication* application,
                                     int32_t& result) {
    if (!m_db) {
        result = 2;
        return;
    }
    // Nothing makes these rows unique, so registering the same type twice adds two.
    m_db->prepare("INSERT INTO Applications (Type, Title, Process) VALUES (?1, ?2, ?3)")
        .bind(1, applicationType)
        .bind(2, application ? application->Title : std::string())
        .bind(3, static_cast<int64_t>(getpid()))
        .run();
    result = 0;
}

void DirectoryApplications::Unregister(int32_t applicationType, const cApplication*, int32_t& result) {
    if (!m_db) {
        result = 2;
        return;
    }
    // Removes every row of this type and process, so one call undoes repeated registrations.
    m_db->prepare("DELETE FROM Applications WHERE Type = ?1 AND Process = ?2")
        .bind(1, applicationType)
        .bind(2, static_cast<int64_t>(getpid()))
        .run();
    result = 0;
}

int32_t DirectoryApplications::count(int32_t applicationType) const {
    if (!m_db) {
        return 0;
    }
    auto stmt = m_db->prepare("SELECT count(*) FROM Applications WHERE Type = ?1 AND Process = ?2");
    stmt.bind(1, applicationType).bind(2, static_cast<int64_t>(getpid()));
    // A count without grouping gives exactly one row, 0 included.
    stmt.step();
    return static_cast<int32_t>(stmt.integer(0));
}
