#include "server/protocol/GeneralRequests.h"

#include "platform/db/Recordset.h"
#include "platform/db/SqliteDatabase.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/StationSettings.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "server/protocol/LogItemHolds.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/RequestContext.h"
#include "server/protocol/modCrypt.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/station/DAO_DatabaseFunctions.h"
#include "server/station/cDatabaseID.h"
#include "server/station/cDatabaseIDs.h"

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

std::string DatabaseIDToParams(const cDatabaseID& id) {
    std::string list = addQuoted("", "name", id.Name);
    list = addQuoted(list, "id", id.id);
    const std::string when = GeneralUtility.DateToText(DateTimeUtility.DateTimeToDate(id.LastAccess()));
    // "yyyy/mm/dd hh:nn:ss" whatever the regional settings.
    std::string text = when.substr(0, 19);
    if (text.size() == 19) {
        text[4] = '/';
        text[7] = '/';
    }
    return addQuoted(list, "lastaccess", text);
}

} // namespace

void GeneralRequests::onConnect(const std::string&, const std::string& strMsgID) {
    m_context.holds().releaseAll();
    // Starting over logs the client out: it has the grace time again to log in.
    m_context.logOut();
    const auto& settings = m_context.settings();
    // A cache folder that may not be emptied is told as clearing not allowed.
    const bool clearable = settings.AllowClientToClearCache && settings.CacheClearRefusal().empty();
    std::string inner = addQuoted("", "allowcacheclear", flagText(clearable));
    inner = addQuoted(inner, "allowblankpasswords", flagText(settings.AllowBlankPasswordLogins));
    inner = addQuoted(inner, "normalise", flagText(settings.NormaliseUploads));
    inner = addQuoted(inner, "normalisepercent", std::to_string(settings.NormaliseUploadsPercent));
    m_context.reply("HUBS_CONNECTED", addQuoted("", "settings", inner), strMsgID);
}

void GeneralRequests::onLogin(const std::string& strParam, const std::string& strMsgID) {
    const std::string username = m_context.param(strParam, "username");
    const std::string password = m_context.param(strParam, "password", false);
    std::shared_ptr<DirectoryContact> contact;
    if (!m_context.settings().AllowBlankPasswordLogins && password == MD5Hex("")) {
        m_context.decideLogin(username, 16384, strMsgID);
    } else if (!(contact = m_context.directory().FindContact(username))) {
        // An unknown name costs a check as a known one does: the time of the refusal does not tell it.
        m_context.checkPassword(username, password, m_context.directory().StandInContact(), strMsgID);
    } else {
        m_context.checkPassword(username, password, std::move(contact), strMsgID);
    }
}

void GeneralRequests::onGetDbList(const std::string&, const std::string& strMsgID) {
    std::string list;
    int32_t count = 0;
    if (const auto settings = m_context.libraries().LibrarySettings()) {
        cDatabaseIDs ids;
        ids.LoadFromFolder(settings->DatabaseLocation());
        ids.NoteMissing(settings->DatabaseLocation(), settings->DatabaseName);
        for (int32_t i = 1; i <= ids.Count(); ++i) {
            list = addQuoted(list, "database" + std::to_string(i), DatabaseIDToParams(*ids.Item(i)));
        }
        count = ids.Count();
        // A database file left out of the list is named to the operator, with the reason.
        for (const auto& leftOut : ids.LeftOut()) {
            m_context.events().DatabaseOpenFail(FileUtility.FileNameOf(leftOut.file), leftOut.reason);
        }
    }
    list = GeneralUtility.AddParameter(list, "count", std::to_string(count), "=", false, " ");
    m_context.reply("HUBS_DBLIST", list, strMsgID);
}

void GeneralRequests::onSelectDb(const std::string& strParam, const std::string& strMsgID) {
    const std::string dbid = m_context.param(strParam, "DBID");
    cDatabaseID id;
    id.id = dbid;
    std::string failure;
    std::string path;
    // Only a database the list shows now may be opened: an id is never a path.
    const auto settings = m_context.libraries().LibrarySettings();
    std::shared_ptr<cDatabaseID> listed;
    if (settings) {
        cDatabaseIDs ids;
        ids.LoadFromFolder(settings->DatabaseLocation());
        listed = ids.Item(dbid);
    }
    if (!listed || dbid.empty()) {
        failure = "Unable to open database";
    } else {
        // The file the listing found, whatever the letter case of its extension.
        path = listed->FilePath();
        std::unique_ptr<SqliteDatabase> db;
        try {
            db = SqliteDatabase::open(path);
        } catch (const std::exception&) {
            failure = "Unable to open database";
        }
        std::unique_ptr<Recordset> rs;
        if (failure.empty()) {
            try {
                rs = std::make_unique<Recordset>(*db, "Settings");
            } catch (const std::exception&) {
                failure = "Unable to open Database Settings table";
            }
        }
        if (failure.empty()) {
            try {
                rs->Index("Main");
            } catch (const std::exception&) {
                failure = "Unable to set Table Index";
            }
        }
        if (failure.empty()) {
            const std::string beenSet =
                valueText(GetDatabaseSetting(rs.get(), "BeenSet", DbValue{int64_t{0}}));
            if (std::atof(beenSet.c_str()) == 0.0) {
                failure = "This database has not been configured by an administrator yet.";
            }
        }
        rs.reset();
        db.reset();
        if (failure.empty()) {
            id.LoadFromFile(path);
        }
    }
    if (failure.empty()) {
        if (!gStationDatabase) {
            failure = "Station Database object is missing";
        } else {
            // Holds belong to the database they were taken in.
            m_context.holds().releaseAll();
            gStationDatabase->HostedFlag = true;
            if (gStationDatabase->Open(path, "") != 0) {
                failure = "Unable to open selected database";
            }
        }
    }
    if (failure.empty()) {
        std::string inner =
            gStationDatabase->GetSettings() ? gStationDatabase->GetSettings()->SettingsText : "";
        if (m_context.settings().SegueLinkFirstCart() > 0) {
            inner = GeneralUtility.AddParameterLine(inner, "SegueVoiceLinkStartCartNumber",
                                                    std::to_string(m_context.settings().SegueLinkFirstCart()),
                                                    "=", false);
            inner = GeneralUtility.AddParameterLine(inner, "SegueVoiceLinkEndCartNumber",
                                                    std::to_string(m_context.settings().SegueLinkLastCart()),
                                                    "=", false);
        }
        std::string list = addQuoted("", "database", DatabaseIDToParams(id));
        list = addQuoted(list, "settings", inner);
        if (m_context.reply("HUBS_DBSELECTED", list, strMsgID)) {
            m_context.events().DatabaseOpened(dbid);
        } else {
            m_context.events().DatabaseOpenFail(dbid, "Network link to Client failed");
            gStationDatabase->Close();
        }
        return;
    }
    std::string list = addQuoted("", "database", DatabaseIDToParams(id));
    list = addQuoted(list, "reason", failure);
    if (m_context.reply("HUBS_DBSELECTFAIL", list, strMsgID)) {
        m_context.events().DatabaseOpenFail(dbid, failure);
    } else {
        m_context.events().DatabaseOpenFail(dbid, "Network link to Client failed");
    }
}

void GeneralRequests::onIsLogEmpty(const std::string&, const std::string& strMsgID) {
    if (!gStationDatabase) {
        return;
    }
    m_context.reply(
        "HUBS_LOGISEMPTY",
        GeneralUtility.AddParameter("", "value", flagText(gStationDatabase->IsLogEmpty()), "=", false, " "),
        strMsgID);
}

void GeneralRequests::onLockItem(const std::string& strParam, const std::string& strMsgID) {
    Date ref = 0;
    if (!gStationDatabase || !m_context.referenceParam(strParam, "reference", ref)) {
        return;
    }
    if (m_context.flagParam(strParam, "lock")) {
        m_context.holds().AddSegLock(ref, strMsgID);
    } else {
        m_context.holds().RemoveSegLock(ref);
    }
}

void GeneralRequests::onGetCurrentHour(const std::string&, const std::string& strMsgID) {
    // One text form, whatever the regional settings: "yyyy/mm/dd hh:00:00".
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char hour[32];
    std::strftime(hour, sizeof hour, "%Y/%m/%d %H:00:00", &local);
    m_context.reply("HUBS_CURRENTHOUR", addQuoted("", "time", hour), strMsgID);
}

void GeneralRequests::onClearCache(const std::string&, const std::string& strMsgID) {
    // A refused clear (its reason traced by ClearCache) is answered as one the client may not ask for.
    if (!m_context.settings().AllowClientToClearCache || !m_context.settings().ClearCache()) {
        return;
    }
    m_context.reply("HUBS_CACHECLEARED", "", strMsgID);
    m_context.events().CacheCleared();
}
