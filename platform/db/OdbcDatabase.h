#pragma once

#include "platform/db/Database.h"

#include <memory>
#include <string>

class OdbcConnectString;

// A database (or a server connection) reached over ODBC through unixODBC. The driver is never allowed to
// prompt.
class OdbcDatabase : public Database {
public:
    // Connects with the checked connect string. Throws dbErrOdbcConnectFailed when no connection is made.
    static std::unique_ptr<OdbcDatabase> connect(const OdbcConnectString& connect);
    ~OdbcDatabase() override;

    std::string Version() override;
    bool tableExists(const std::string& table) override;
    DbField field(const std::string& table, const std::string& name) override;
    std::string indexField(const std::string& table, const std::string& index) override;

    std::vector<DbRow> query(const std::string& sql, const std::vector<DbValue>& params = {},
                             size_t maxRows = 0) override;
    void execute(const std::string& sql, const std::vector<DbValue>& params = {}) override;

private:
    struct Handles;
    explicit OdbcDatabase(std::unique_ptr<Handles> handles);
    std::vector<DbRow> catalog(int which, const std::string& table, const std::string& column);

    std::unique_ptr<Handles> m_handles;
};
