/*
 * Answers the client's requests outside the log's own editing: starting over, logging in, listing
 * and opening station databases, holding items, the hour and the cache. The handlers keep no state
 * of their own: they take parameters, settings and holds from the Request, and share the global
 * gStationDatabase, which onSelectDb opens and onIsLogEmpty and onLockItem then need. Answers are
 * parameter lists in which a whole inner list may be quoted as one value. Some requests that
 * cannot be met get no answer at all.
 */
#include "server/protocol/GeneralRequests.h"

#include "platform/db/Recordset.h"
#include "platform/db/SqliteDatabase.h"
#include "platform/playout/ContactRights.h"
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
#include "server/protocol/Request.h"
#include "server/protocol/modCrypt.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/station/DAO_DatabaseFunctions.h"
#include "server/station/cDatabaseID.h"
#include "server/station/cDatabaseIDs.h"

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// Builds the text that stands for one database in the list and in the selection replies. The
// access time is cut to 19 characters and the date separators at positions 4 and 7 become slashes,
// so 2024-03-05 14:07:09 goes out as 2024/03/05 14:07:09. A shorter text is left as it is, because
// those positions need not be separators in it.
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

// The holds are given back and the login ended before the answer goes out, so a client that reads
// HUBS_CONNECTED starts with neither.
void GeneralRequests::onConnect(Request& request) {
    request.holds().releaseAll();
    // Starting over logs the client out: it has the grace time again to log in.
    request.logOut();
    const auto& settings = request.settings();
    // A cache folder that may not be emptied is told as clearing not allowed.
    const bool clearable = settings.AllowClientToClearCache && settings.CacheClearRefusal().empty();
    // The settings form a list of their own, which is then quoted whole as the one value
    // "settings"; the client takes the outer list apart first and that value after it.
    std::string inner = addQuoted("", "allowcacheclear", flagText(clearable));
    inner = addQuoted(inner, "allowblankpasswords", flagText(settings.AllowBlankPasswordLogins));
    inner = addQuoted(inner, "normalise", flagText(settings.NormaliseUploads));
    inner = addQuoted(inner, "normalisepercent", std::to_string(settings.NormaliseUploadsPercent));
    request.reply("HUBS_CONNECTED", addQuoted("", "settings", inner));
}

// Checks in a fixed order: blank password, password, right to log in, then the directory's own
// login. The reason stays 0 when nothing refuses; otherwise it is the number of the first refusal,
// so a wrong password gives 1024 even when the right to log in is missing too.
void GeneralRequests::onLogin(Request& request) {
    const std::string username = request.param("username");
    const std::string password = request.param("password", false);
    // With blank logins switched off, this refusal comes before the directory is searched, so it
    // is the same for known and unknown names.
    if (!request.settings().AllowBlankPasswordLogins && password == MD5Hex("")) {
        request.decideLogin(username, 16384);
        return;
    }
    auto contact = request.directory().FindContact(username);
    if (!contact) {
        // An unknown name costs a check as a known one does: the time of the refusal does not tell it.
        contact = request.directory().StandInContact();
    }
    // The contact is moved into the check, so from here on it has to be read from the outcome.
    // Without an outcome the handler ends and passes no decision on.
    const auto outcome = request.checkedPassword(std::move(contact), password);
    if (!outcome) {
        return;
    }
    const auto& checked = outcome->contact;
    const bool allowed = checked && checked->Rights() && checked->Rights()->LoginAllowed;
    // A client that has gone logs in nowhere: its login decides only whether what it sent after it is
    // carried out, when the login would have let it in.
    const bool left = request.clientLeft();
    if (left) {
        DebugLog("The client left before its login was decided");
    }
    int32_t reason = 0;
    if (!outcome->matched) {
        reason = 1024;
    } else if (!allowed) {
        reason = 8;
    } else if (!left) {
        reason = request.directory().Login(checked, 4, "Tavona v3 Voice Hub");
    }
    request.decideLogin(username, reason);
}

// The answer goes out even without library settings, then with a count of 0 and no entries. The
// entries are named database1, database2 and so on, as the collection counts from 1.
void GeneralRequests::onGetDbList(Request& request) {
    std::string list;
    int32_t count = 0;
    if (const auto settings = request.libraries().LibrarySettings()) {
        cDatabaseIDs ids;
        ids.LoadFromFolder(settings->DatabaseLocation());
        ids.NoteMissing(settings->DatabaseLocation(), settings->DatabaseName);
        for (int32_t i = 1; i <= ids.Count(); ++i) {
            list = addQuoted(list, "database" + std::to_string(i), DatabaseIDToParams(*ids.Item(i)));
        }
        count = ids.Count();
        // A database file left out of the list is named to the operator, with the reason.
        for (const auto& leftOut : ids.LeftOut()) {
            request.events().DatabaseOpenFail(FileUtility.FileNameOf(leftOut.file), leftOut.reason);
        }
    }
    list = GeneralUtility.AddParameter(list, "count", std::to_string(count), "=", false, " ");
    request.reply("HUBS_DBLIST", list);
}

// Opens the chosen database in steps that share one text, failure: while it is empty the next step
// runs, and the first step to fail fills it, so the client is told the earliest cause. The file is
// first opened on its own to check its settings, and gStationDatabase is touched only after that
// check has passed.
void GeneralRequests::onSelectDb(Request& request) {
    const std::string dbid = request.param("DBID");
    cDatabaseID id;
    // Set before the look-up, so that a failure reply still names the database the client asked
    // for.
    id.id = dbid;
    std::string failure;
    std::string path;
    // Only a database the list shows now may be opened: an id is never a path.
    const auto settings = request.libraries().LibrarySettings();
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
        // This connection serves the check alone and is closed again before the station database
        // opens the same file.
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
            // A missing setting counts as 0. The text is read as a number, so "0" or text that
            // does not start with a number refuses the database, while "1" or "-1" lets it
            // through.
            const std::string beenSet =
                valueText(GetDatabaseSetting(rs.get(), "BeenSet", DbValue{int64_t{0}}));
            if (std::atof(beenSet.c_str()) == 0.0) {
                failure = "This database has not been configured by an administrator yet.";
            }
        }
        // The recordset was made on the connection, so it goes first.
        rs.reset();
        db.reset();
        if (failure.empty()) {
            // Fills in the details of the database for the reply, once the check has let go of the
            // file.
            id.LoadFromFile(path);
        }
    }
    if (failure.empty()) {
        if (!gStationDatabase) {
            failure = "Station Database object is missing";
        } else {
            // Holds belong to the database they were taken in.
            request.holds().releaseAll();
            // releaseAll finds its items through gStationDatabase, so it has to run while the old
            // database is still the open one. When the opening below fails, those holds are
            // already gone.
            gStationDatabase->HostedFlag = true;
            if (gStationDatabase->Open(path, "") != 0) {
                failure = "Unable to open selected database";
            }
        }
    }
    if (failure.empty()) {
        std::string inner =
            gStationDatabase->GetSettings() ? gStationDatabase->GetSettings()->SettingsText : "";
        // The two cart numbers go out as a pair, and only when the first is above 0; otherwise the
        // settings text is sent as the database gave it.
        if (request.settings().SegueLinkFirstCart() > 0) {
            inner = GeneralUtility.AddParameterLine(inner, "SegueVoiceLinkStartCartNumber",
                                                    std::to_string(request.settings().SegueLinkFirstCart()),
                                                    "=", false);
            inner = GeneralUtility.AddParameterLine(inner, "SegueVoiceLinkEndCartNumber",
                                                    std::to_string(request.settings().SegueLinkLastCart()),
                                                    "=", false);
        }
        std::string list = addQuoted("", "database", DatabaseIDToParams(id));
        list = addQuoted(list, "settings", inner);
        // The selection counts only once the client has been told. If the reply cannot be sent,
        // the database is closed again, so none stays open that the client does not know of.
        if (request.reply("HUBS_DBSELECTED", list)) {
            request.events().DatabaseOpened(dbid);
        } else {
            request.events().DatabaseOpenFail(dbid, "Network link to Client failed");
            gStationDatabase->Close();
        }
        return;
    }
    std::string list = addQuoted("", "database", DatabaseIDToParams(id));
    list = addQuoted(list, "reason", failure);
    // The operator sees the real reason when the client got its answer, and the broken link when
    // it did not.
    if (request.reply("HUBS_DBSELECTFAIL", list)) {
        request.events().DatabaseOpenFail(dbid, failure);
    } else {
        request.events().DatabaseOpenFail(dbid, "Network link to Client failed");
    }
}

// Without a station database there is no answer, rather than a value that could be taken for an
// empty log.
void GeneralRequests::onIsLogEmpty(Request& request) {
    if (!gStationDatabase) {
        return;
    }
    request.reply(
        "HUBS_LOGISEMPTY",
        GeneralUtility.AddParameter("", "value", flagText(gStationDatabase->IsLogEmpty()), "=", false, " "));
}

// Nothing is answered here. AddSegLock gets the request as well because it replies itself when the
// hold cannot be recorded; a release needs the reference alone.
void GeneralRequests::onLockItem(Request& request) {
    Date ref = 0;
    if (!gStationDatabase || !request.referenceParam("reference", ref)) {
        return;
    }
    if (request.flagParam("lock")) {
        request.holds().AddSegLock(ref, request);
    } else {
        request.holds().RemoveSegLock(ref);
    }
}

void GeneralRequests::onGetCurrentHour(Request& request) {
    // One text form, whatever the regional settings: "yyyy/mm/dd hh:00:00".
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char hour[32];
    // Minutes and seconds are fixed text in the format, which cuts the time down to its hour:
    // 14:37:52 gives 14:00:00. The result is 19 characters long and fits the buffer with its end
    // mark.
    std::strftime(hour, sizeof hour, "%Y/%m/%d %H:00:00", &local);
    request.reply("HUBS_CURRENTHOUR", addQuoted("", "time", hour));
}

// The permission is tested first, so ClearCache does not run for a client that may not ask for it.
// The reply and the event follow only a clear that succeeded.
void GeneralRequests::onClearCache(Request& request) {
    // A refused clear (its reason traced by ClearCache) is answered as one the client may not ask for.
    if (!request.settings().AllowClientToClearCache || !request.settings().ClearCache()) {
        return;
    }
    request.reply("HUBS_CACHECLEARED", "");
    request.events().CacheCleared();
}
