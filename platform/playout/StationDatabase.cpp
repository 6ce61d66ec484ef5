/*
 * Keeps a station's log and its settings in one SQLite file. Log items are keyed by Reference, a
 * day number whose fraction gives the place within the day, and hour markers split the log into
 * hours. Edits look up the item or its hour, refuse what breaks the rules, then write the row;
 * those that affect order or running time also call retime in the same transaction, so start times
 * follow from the lengths before them. Open must succeed before anything can be stored; until then
 * lookups come back empty and edits are refused.
 */
#include "platform/playout/StationDatabase.h"

#include "platform/playout/DirectoryContact.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutDialogs.h"
#include "platform/playout/PlayoutError.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/playout/PlayoutText.h"
#include "platform/playout/StationSettings.h"
#include "platform/utility/cGeneralUtility.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The order here is a contract: readItem fetches by these positions and writeItem binds its values
// in the same order. A new column has to be added to all three and to the table that Open creates.
const std::string kColumns =
    "Reference, ItemType, Flags, Status, StartSeconds, Length, Title, Artist, HDRef, Mode, Contact";

// Expects a statement that stands on a row selected with kColumns; the numbers are zero-based
// positions in that list.
std::shared_ptr<LogItem> readItem(const PlayoutStatement& stmt) {
    auto item = std::make_shared<LogItem>();
    item->Reference = stmt.real(0);
    item->ItemType = static_cast<int32_t>(stmt.integer(1));
    item->Flags = static_cast<int32_t>(stmt.integer(2));
    item->Status = static_cast<int32_t>(stmt.integer(3));
    item->StartSeconds = stmt.real(4);
    item->Length = stmt.real(5);
    item->Title(1, stmt.text(6));
    item->Title(2, stmt.text(7));
    item->HDRef = stmt.text(8);
    item->Mode = static_cast<int32_t>(stmt.integer(9));
    item->Contact = stmt.text(10);
    return item;
}

bool isMarker(const LogItem& item) {
    return item.ItemType == litHourMarker;
}

bool lockedByZolt(const LogItem& item) {
    return (item.Flags & lifZoltLocked) != 0;
}

// Floor rather than a plain cast, so that a negative reference still falls to the start of its
// day: -0.25 belongs to day -1, not to day 0.
int64_t dayOf(Date reference) {
    return static_cast<int64_t>(std::floor(reference));
}

// The midpoint, when the two references leave room for one between them.
std::optional<Date> between(Date low, Date high) {
    // Between 45000.25 and 45000.5 this gives 45000.375. Repeated inserts at one spot halve the
    // gap until two doubles are neighbours; the midpoint then rounds to one of them, and the
    // strict test below reports that no place is left instead of returning a key already in use.
    const Date mid = low + (high - low) / 2.0;
    if (!(low < mid && mid < high)) {
        return std::nullopt;
    }
    return mid;
}

} // namespace

StationDatabase::StationDatabase() = default;

// Closing the descriptor also gives up the flock taken on it, so the lock lasts as long as this
// object. A negative descriptor, left by a failed open, is skipped.
StationDatabase::FileLock::~FileLock() {
    if (fd >= 0) {
        ::close(fd);
    }
}

StationDatabase::~StationDatabase() = default;

// Hour 6 of day 45000 gives 45000 + 21600 / 86400 = 45000.25, and hour 24 gives the start of the
// next day. References are compared for exact equality, so marker positions must come from this
// one formula; another way of computing the same hour could differ in the last bit.
Date StationDatabase::hourReference(int64_t day, int32_t hour) {
    return static_cast<double>(day) + static_cast<double>(hour * 3600) / 86400.0;
}

// Returns 0 or one of the k codes. Whatever was open is closed first, so after a failure the
// object is closed and does not fall back to the earlier file.
int32_t StationDatabase::Open(const std::string& path, const std::string& connect) {
    Close();
    if (!connect.empty()) {
        return kConnectNotSupported;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return kFileNotFound;
    }
    auto lock = std::make_unique<FileLock>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (lock->fd < 0) {
        return kNotADatabase;
    }
    // A shared lock lets several holders have the file open at once and fails only against an
    // exclusive one. LOCK_NB makes that case return at once instead of waiting.
    if (::flock(lock->fd, LOCK_SH | LOCK_NB) != 0) {
        return kInUse;
    }
    try {
        auto db = std::make_unique<PlayoutDatabase>(path, false);
        db->exec(
            "CREATE TABLE IF NOT EXISTS LogItems (Reference REAL PRIMARY KEY, ItemType INTEGER NOT NULL, "
            "Flags INTEGER NOT NULL DEFAULT 0, Status INTEGER NOT NULL DEFAULT 0, StartSeconds REAL NOT NULL "
            "DEFAULT 0, Length REAL NOT NULL DEFAULT 0, Title TEXT NOT NULL DEFAULT '', Artist TEXT NOT NULL "
            "DEFAULT '', HDRef TEXT NOT NULL DEFAULT '', Mode INTEGER NOT NULL DEFAULT 2, Contact TEXT NOT "
            "NULL DEFAULT '');"
            "CREATE INDEX IF NOT EXISTS LogItemsByType ON LogItems (ItemType, Reference);"
            "CREATE TABLE IF NOT EXISTS LogChanges (HourStart REAL NOT NULL, LogDay INTEGER NOT NULL, "
            "LogSeconds REAL NOT NULL, Flag1 INTEGER NOT NULL, Flag2 INTEGER NOT NULL, Written REAL NOT "
            "NULL)");
        // Handed over only after the tables exist, so an error in creating them leaves m_db null
        // and the local lock is released on return.
        m_db = std::move(db);
    } catch (const PlayoutError&) {
        return kNotADatabase;
    }
    m_lock = std::move(lock);
    return 0;
}

void StationDatabase::Close(int32_t& result) {
    Close();
    result = 0;
}

// The order matters: kept statements belong to the connection and must go before it, and the lock
// goes last so that it covers the file until the connection is closed. Calling this on a closed
// object does nothing.
void StationDatabase::Close() {
    m_statements.clear();
    m_db.reset();
    m_lock.reset();
}

// Result is 0 only when a database is open and the dialog returns true; a closed database gives 1
// without showing the dialog.
void StationDatabase::ShowSettingsDialog(int32_t& result) {
    result = m_db && PlayoutDialogs::current().editStationSettings(*this) ? 0 : 1;
}

// A closed database counts as empty. Hour markers and soft-deleted items are rows too, so a log
// holding only those is not empty.
bool StationDatabase::IsLogEmpty() {
    if (!m_db) {
        return true;
    }
    return !m_db->prepare("SELECT 1 FROM LogItems LIMIT 1").step();
}

std::string StationDatabase::path() const {
    return m_db ? m_db->path() : std::string();
}

// Returns how many items really lost the mark. The test on Flags in the WHERE clause keeps
// unmarked rows out of the count, so a reference listed twice counts once. All references are
// handled in one transaction, so an error part way leaves none of them changed.
int32_t StationDatabase::clearHeldMarks(const std::vector<Date>& references) {
    if (!m_db || references.empty()) {
        return 0;
    }
    PlayoutDatabase::Transaction tx(*m_db);
    auto stmt = m_db->prepare("UPDATE LogItems SET Flags = Flags & ~?1 WHERE Reference = ?2 AND (Flags & ?1) <> 0");
    int64_t changed = 0;
    for (const Date reference : references) {
        stmt.reset();
        stmt.bind(1, lifHeld).bind(2, reference);
        stmt.step();
        changed += m_db->changes();
    }
    tx.commit();
    return static_cast<int32_t>(changed);
}

// Prepares each SQL text once and keeps it until Close. The key is the full text, so values must
// be bound and not written into it, or the map would grow with each new value. If preparing
// throws, the slot stays empty and the next call tries again.
PlayoutStatement& StationDatabase::statement(const std::string& sql) {
    auto& slot = m_statements[sql];
    if (!slot) {
        slot = std::make_unique<PlayoutStatement>(m_db->prepare(sql));
    }
    return *slot;
}

namespace {

// Resets a kept statement when its use ends, also by an error, so that it holds no read open.
class ResetAfterUse {
public:
    explicit ResetAfterUse(PlayoutStatement& stmt) : m_stmt(stmt) {}
    ~ResetAfterUse() { m_stmt.reset(); }
    ResetAfterUse(const ResetAfterUse&) = delete;
    ResetAfterUse& operator=(const ResetAfterUse&) = delete;

private:
    PlayoutStatement& m_stmt;
};

} // namespace

// The condition is SQL placed straight into the query, may carry its own ORDER BY, and must refer
// to the reference as ?1. With LIMIT 1 the sort order decides which match is returned. Null means
// no match or no open database.
std::shared_ptr<LogItem> StationDatabase::itemWhere(const std::string& condition, Date reference) {
    if (!m_db) {
        return nullptr;
    }
    auto& stmt = statement("SELECT " + kColumns + " FROM LogItems WHERE " + condition + " LIMIT 1");
    // Declared after the statement is fetched and before it is bound, so the reset runs when the
    // function leaves, after readItem has copied the row.
    const ResetAfterUse reset(stmt);
    stmt.bind(1, reference);
    return stmt.step() ? readItem(stmt) : nullptr;
}

std::vector<std::shared_ptr<LogItem>> StationDatabase::ItemsFrom(Date reference, int32_t n) {
    std::vector<std::shared_ptr<LogItem>> items;
    if (!m_db || n <= 0) {
        return items;
    }
    auto& stmt =
        statement("SELECT " + kColumns + " FROM LogItems WHERE Reference >= ?1 ORDER BY Reference LIMIT ?2");
    const ResetAfterUse reset(stmt);
    stmt.bind(1, reference).bind(2, static_cast<int64_t>(n));
    // The cap keeps a very large n from reserving memory for rows that may not exist; the vector
    // still grows beyond 1024 when needed.
    items.reserve(static_cast<size_t>(std::min(n, 1024)));
    while (stmt.step()) {
        items.push_back(readItem(stmt));
    }
    return items;
}

// Groups several reads into one transaction so that they see the same state of the file. If a
// transaction is already running, autocommit is off and the scope begins nothing, which lets
// scopes nest: only the outermost one ends the transaction. The database must stay open while the
// scope lives.
StationDatabase::ReadScope::ReadScope(StationDatabase& db) {
    if (db.m_db && sqlite3_get_autocommit(db.m_db->handle())) {
        db.m_db->exec("BEGIN");
        m_db = db.m_db.get();
    }
}

StationDatabase::ReadScope::~ReadScope() {
    // A read-only transaction: ending it cannot fail in a way that matters to the reads already made.
    if (m_db && !sqlite3_get_autocommit(m_db->handle())) {
        // Called directly on the handle with its result ignored, so that nothing is thrown out of
        // the destructor.
        sqlite3_exec(m_db->handle(), "COMMIT", nullptr, nullptr, nullptr);
    }
}

std::shared_ptr<LogItem> StationDatabase::GetItem(Date reference, bool) {
    return itemWhere("Reference = ?1", reference);
}

std::shared_ptr<LogItem> StationDatabase::FirstItem(Date reference, bool) {
    return itemWhere("Reference >= ?1 ORDER BY Reference", reference);
}

// Gives the last item of the whole log, provided it is not before the reference; it does not stop
// at the end of an hour or day.
std::shared_ptr<LogItem> StationDatabase::LastItem(Date reference, bool) {
    return itemWhere("Reference >= ?1 ORDER BY Reference DESC", reference);
}

std::shared_ptr<LogItem> StationDatabase::NextItem(Date reference, bool) {
    return itemWhere("Reference > ?1 ORDER BY Reference", reference);
}

std::shared_ptr<LogItem> StationDatabase::PrevItem(Date reference, bool) {
    return itemWhere("Reference < ?1 ORDER BY Reference DESC", reference);
}

// Finds the hour a reference belongs to: the nearest marker at or before it, valid until the next
// full hour. With a marker at 45000.25 the hour is 6 and the end 45000.291667, so 45000.28 is
// inside, while 45000.3 has no hour unless hour 7 has its own marker. The end is exclusive.
std::optional<StationDatabase::Hour> StationDatabase::hourOf(Date reference) {
    const auto marker = itemWhere("ItemType = 98 AND Reference <= ?1 ORDER BY Reference DESC", reference);
    if (!marker) {
        return std::nullopt;
    }
    const int64_t day = dayOf(marker->Reference);
    // Rounded, because a fraction such as 7/24 is not exact in a double and cutting it off could
    // yield the hour before.
    const auto hour =
        static_cast<int32_t>(std::llround((marker->Reference - static_cast<double>(day)) * 24.0));
    const Date end = hourReference(day, hour + 1);
    if (!(reference < end)) {
        return std::nullopt;
    }
    return Hour{marker->Reference, end};
}

std::shared_ptr<LogItem> StationDatabase::HourItem(Date reference) {
    const auto hour = hourOf(reference);
    return hour ? GetItem(hour->start, false) : nullptr;
}

// Returns 0.0 when the reference lies in no hour. SaveItem and ParseItem refuse 0 as a reference,
// so it cannot be mistaken for a stored item.
Date StationDatabase::HourStart(Date reference) {
    const auto hour = hourOf(reference);
    return hour ? hour->start : 0.0;
}

// A stored item gives its running start time, which can differ from its place in the day because
// references only set the order. Without an item the fraction is converted: 45000.25 becomes 21600
// seconds.
tyDateTime StationDatabase::LogTime(Date reference) {
    tyDateTime t;
    t.Day = static_cast<int32_t>(dayOf(reference));
    if (const auto item = GetItem(reference, false)) {
        t.Seconds = static_cast<float>(item->StartSeconds);
    } else {
        t.Seconds = static_cast<float>((reference - static_cast<double>(t.Day)) * 86400.0);
    }
    return t;
}

int32_t StationDatabase::LogDay(Date reference) {
    return static_cast<int32_t>(dayOf(reference));
}

// Builds an item from text without touching the database. A readable, finite, nonzero reference
// and a type are required; other items may be missing and then keep the defaults of LogItem, or
// become empty for the text fields. Whether the reference fits the log is checked only by
// SaveItem.
std::shared_ptr<LogItem> StationDatabase::ParseItem(const std::string& text) {
    const auto refText = PlayoutText::value(text, "reference");
    const auto type = PlayoutText::integer(text, "type");
    Date reference = 0;
    if (!refText || !type || !cGeneralUtility::tryTextToDate(*refText, reference) || reference == 0.0 ||
        !std::isfinite(reference)) {
        return nullptr;
    }
    auto item = std::make_shared<LogItem>();
    item->Reference = reference;
    item->ItemType = *type;
    // An item that is there but unreadable makes the whole text malformed.
    for (const auto& [name, field] : {std::pair{"flags", &item->Flags}, std::pair{"status", &item->Status},
                                      std::pair{"mode", &item->Mode}}) {
        if (PlayoutText::value(text, name)) {
            const auto v = PlayoutText::integer(text, name);
            if (!v) {
                return nullptr;
            }
            *field = *v;
        }
    }
    for (const auto& [name, field] :
         {std::pair{"start", &item->StartSeconds}, std::pair{"length", &item->Length}}) {
        if (PlayoutText::value(text, name)) {
            const auto v = PlayoutText::number(text, name);
            if (!v) {
                return nullptr;
            }
            *field = *v;
        }
    }
    item->Title(1, PlayoutText::value(text, "title").value_or(""));
    item->Title(2, PlayoutText::value(text, "artist").value_or(""));
    item->HDRef = PlayoutText::value(text, "hdref").value_or("");
    item->Contact = PlayoutText::value(text, "contact").value_or("");
    return item;
}

// Replaces any row with the same Reference, so callers must have made sure that the place is free
// or meant to be overwritten. It needs an open database and leaves the transaction and the
// retiming to the caller. A negative, infinite or NaN length is stored as 0, which keeps it out of
// the sums in retime.
void StationDatabase::writeItem(const LogItem& item) {
    m_db->prepare("INSERT OR REPLACE INTO LogItems (" + kColumns +
                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
        .bind(1, item.Reference)
        .bind(2, item.ItemType)
        .bind(3, item.Flags)
        .bind(4, item.Status)
        .bind(5, item.StartSeconds)
        .bind(6, std::isfinite(item.Length) && item.Length > 0 ? item.Length : 0.0)
        .bind(7, item.Title(1))
        .bind(8, item.Title(2))
        .bind(9, item.HDRef)
        .bind(10, item.Mode)
        .bind(11, item.Contact)
        .run();
}

// Recomputes StartSeconds for the hour that holds the given reference, which need not be the
// marker itself. In hour 6 the marker and the first item get 21600; if that item lasts 200
// seconds, the second gets 21800. Were the first soft-deleted, it would keep a time but take none,
// and the second would get 21600 as well. Times may run past the end of the hour.
void StationDatabase::retime(Date hourStart) {
    const auto hour = hourOf(hourStart);
    if (!hour) {
        return;
    }
    auto select =
        m_db->prepare("SELECT Reference, ItemType, Status, Length, StartSeconds FROM LogItems WHERE "
                      "Reference >= ?1 AND Reference < ?2 ORDER BY Reference");
    select.bind(1, hour->start).bind(2, hour->end);
    auto update = m_db->prepare("UPDATE LogItems SET StartSeconds = ?2 WHERE Reference = ?1");
    // Whole seconds of the marker's time of day; the hour's items follow one after another.
    double running =
        static_cast<double>(std::llround((hour->start - static_cast<double>(dayOf(hour->start))) * 86400.0));
    while (select.step()) {
        // Rows that already have the right time are not written again. The update leaves Reference
        // alone, so it does not disturb the order the select is walking through.
        if (select.real(4) != running) {
            update.reset();
            update.bind(1, select.real(0)).bind(2, running).run();
        }
        if (select.integer(1) != litHourMarker && (select.integer(2) & lisSoftDeleted) == 0) {
            running += select.real(3);
        }
    }
}

// Stores the item at the given reference, replacing what is there, and sets the caller's object to
// that reference and its computed start time.
bool StationDatabase::SaveItem(Date reference, const std::shared_ptr<LogItem>& item) {
    if (!m_db || !item || !std::isfinite(reference) || reference == 0.0) {
        return false;
    }
    if (isMarker(*item)) {
        const int64_t day = dayOf(reference);
        const auto hour = std::llround((reference - static_cast<double>(day)) * 24.0);
        // A marker must sit exactly on a full hour from 0 to 23. A reference late in the day, such
        // as 45000.99, rounds to hour 24 and is refused instead of becoming the next day's marker.
        if (hour < 0 || hour > 23 || hourReference(day, static_cast<int32_t>(hour)) != reference) {
            return false;
        }
    } else {
        // Other items need an existing hour around them, and may not take the marker's own place,
        // since the write would replace the marker and leave the hour's items without one.
        const Date start = HourStart(reference);
        if (start == 0.0 || start == reference) {
            return false;
        }
    }
    PlayoutDatabase::Transaction tx(*m_db);
    item->Reference = reference;
    writeItem(*item);
    retime(reference);
    tx.commit();
    if (const auto stored = GetItem(reference, false)) {
        item->StartSeconds = stored->StartSeconds;
    }
    return true;
}

// Appends a row to LogChanges and alters no log item. Both flags are reduced to 0 or 1, and
// Written holds seconds since the system clock's epoch.
void StationDatabase::Notify(const LogChangeNotice& notice) {
    if (!m_db) {
        return;
    }
    const auto now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    m_db->prepare(
            "INSERT INTO LogChanges (HourStart, LogDay, LogSeconds, Flag1, Flag2, Written) VALUES (?1, ?2, "
            "?3, ?4, ?5, ?6)")
        .bind(1, notice.HourStart)
        .bind(2, notice.LogTime.Day)
        .bind(3, static_cast<double>(notice.LogTime.Seconds))
        .bind(4, int64_t{notice.Flag1 != 0})
        .bind(5, int64_t{notice.Flag2 != 0})
        .bind(6, now)
        .run();
}

// Without permanent this is a toggle: a live item is soft-deleted, a soft-deleted one restored.
// Hour markers and items with the lifZoltLocked flag are refused.
bool StationDatabase::DeleteRestoreItem(Date reference, bool permanent, bool voice) {
    const auto item = GetItem(reference, false);
    if (!item || isMarker(*item) || lockedByZolt(*item)) {
        return false;
    }
    PlayoutDatabase::Transaction tx(*m_db);
    if (permanent) {
        m_db->prepare("DELETE FROM LogItems WHERE Reference = ?1").bind(1, reference).run();
    } else {
        if (item->Status & lisSoftDeleted) {
            // Both marks go together, so that an item restored by itself no longer counts as
            // deleted with its hour.
            item->Status &= ~(lisSoftDeleted | lisDeletedWithHour);
        } else {
            item->Status |= lisSoftDeleted;
        }
        writeItem(*item);
    }
    retime(reference);
    bool dropAudio = false;
    // Audio is dropped only for a voice link that no other row uses. The query runs after the
    // row's own deletion, so any match is another item, including soft-deleted ones that could
    // still be restored.
    if (permanent && voice && item->ItemType == litVoiceLink && !item->HDRef.empty() && m_playout) {
        auto others = m_db->prepare("SELECT 1 FROM LogItems WHERE HDRef = ?1 LIMIT 1");
        others.bind(1, item->HDRef);
        dropAudio = !others.step();
    }
    tx.commit();
    // Waits for the commit: if the transaction failed, the item would still be in the log and must
    // keep its audio.
    if (dropAudio) {
        m_playout->DeleteHDItem(item->HDRef, true, true);
    }
    return true;
}

// Finds a free reference between the given one and its nearest predecessor. Exclude names an item
// to be overlooked, such as one about to move away; passing the reference itself excludes nothing,
// as the search looks strictly below it.
std::optional<Date> StationDatabase::placeBefore(Date reference, Date exclude) {
    auto stmt =
        m_db->prepare("SELECT Reference FROM LogItems WHERE Reference < ?1 AND Reference <> ?2 ORDER BY "
                      "Reference DESC LIMIT 1");
    stmt.bind(1, reference).bind(2, exclude);
    if (!stmt.step()) {
        return std::nullopt;
    }
    const auto place = between(stmt.real(0), reference);
    // The midpoint may fall into a gap. With the last item in hour 3 and the next marker at hour
    // 7, it lands near hour 5, which has no marker, so no place is given.
    return place && hourOf(*place) ? place : std::nullopt;
}

std::optional<Date> StationDatabase::placeAfter(Date reference) {
    const auto hour = hourOf(reference);
    if (!hour) {
        return std::nullopt;
    }
    // The hour's end limits the place when no item follows within the hour, so the new item cannot
    // slip into the next one.
    Date bound = hour->end;
    if (const auto next = NextItem(reference, false); next && next->Reference < bound) {
        bound = next->Reference;
    }
    return between(reference, bound);
}

// Moves an item to just before the destination and returns its new reference, or 0.0 if refused.
// If the destination is an hour marker, the item ends up last in the hour before it.
Date StationDatabase::MoveItem(Date source, Date destination) {
    const auto item = GetItem(source, false);
    if (!item || isMarker(*item) || lockedByZolt(*item) || source == destination ||
        !GetItem(destination, false)) {
        return 0.0;
    }
    const auto place = placeBefore(destination, source);
    if (!place) {
        return 0.0;
    }
    PlayoutDatabase::Transaction tx(*m_db);
    m_db->prepare("DELETE FROM LogItems WHERE Reference = ?1").bind(1, source).run();
    item->Reference = *place;
    writeItem(*item);
    // The item may have left one hour for another, so both are recomputed; within a single hour
    // the second call finds nothing to change.
    retime(source);
    retime(*place);
    tx.commit();
    return *place;
}

// Switches a voice link to audio and any other type to a voice link, with an empty contact when
// none is given. Length and order stay the same, so no retiming is needed.
bool StationDatabase::ConvertItem(Date reference, const std::shared_ptr<DirectoryContact>& contact) {
    const auto item = GetItem(reference, false);
    if (!item || isMarker(*item) || lockedByZolt(*item)) {
        return false;
    }
    if (item->ItemType == litVoiceLink) {
        item->ItemType = litAudio;
        item->Contact.clear();
    } else {
        item->ItemType = litVoiceLink;
        item->Contact = contact ? contact->LoginName() : std::string();
    }
    writeItem(*item);
    return true;
}

bool StationDatabase::SoftDeleteHour(Date hourStart) {
    return setHourDeleted(hourStart, true);
}

bool StationDatabase::RestoreHour(Date hourStart) {
    return setHourDeleted(hourStart, false);
}

// Refuses if the reference is not exactly a marker's or if the hour is already in the wanted
// state. If A is live and B was soft-deleted earlier, deleting the hour marks A with both bits and
// leaves B alone; restoring selects by lisDeletedWithHour, so A returns and B stays deleted.
bool StationDatabase::setHourDeleted(Date hourStart, bool deleted) {
    const auto marker = GetItem(hourStart, false);
    const auto hour = hourOf(hourStart);
    if (!marker || !isMarker(*marker) || ((marker->Status & lisSoftDeleted) != 0) == deleted || !hour) {
        return false;
    }
    // One locked item, or a locked marker, is enough to keep the whole hour from being deleted.
    // Restoring has no such check.
    if (deleted) {
        auto zolt = m_db->prepare(
            "SELECT 1 FROM LogItems WHERE Reference >= ?1 AND Reference < ?2 AND (Flags & ?3) <> 0");
        zolt.bind(1, hour->start).bind(2, hour->end).bind(3, lifZoltLocked);
        if (zolt.step()) {
            return false;
        }
    }
    // Deleting marks the hour's live items as gone with it; restoring brings back only those.
    PlayoutDatabase::Transaction tx(*m_db);
    m_db->prepare(
            deleted ? "UPDATE LogItems SET Status = Status | ?3 WHERE Reference > ?1 AND Reference < ?2 AND "
                      "(Status & ?4) = 0"
                    : "UPDATE LogItems SET Status = Status & ~?3 WHERE Reference > ?1 AND Reference < ?2 AND "
                      "(Status & ?4) <> 0")
        .bind(1, hour->start)
        .bind(2, hour->end)
        .bind(3, lisSoftDeleted | lisDeletedWithHour)
        .bind(4, deleted ? lisSoftDeleted : lisDeletedWithHour)
        .run();
    // The marker is updated separately because it carries only lisSoftDeleted, the bit that tells
    // whether the hour is deleted.
    m_db->prepare(deleted ? "UPDATE LogItems SET Status = Status | ?2 WHERE Reference = ?1"
                          : "UPDATE LogItems SET Status = Status & ~?2 WHERE Reference = ?1")
        .bind(1, hour->start)
        .bind(2, lisSoftDeleted)
        .run();
    retime(hourStart);
    tx.commit();
    return true;
}

bool StationDatabase::ChangeHourMode(Date hourStart, int32_t& mode, bool fade) {
    const auto marker = GetItem(hourStart, false);
    if (!marker || !isMarker(*marker) || lockedByZolt(*marker) || mode < lhmStandby || mode > lhmAutomation) {
        return false;
    }
    marker->Mode = mode;
    // The fade flag goes only with automation; any other mode, or automation without fade, clears
    // one left from before.
    if (fade && mode == lhmAutomation) {
        marker->Flags |= lifAutoFade;
    } else {
        marker->Flags &= ~lifAutoFade;
    }
    writeItem(*marker);
    return true;
}

// Puts a library item into the log beside the item at reference, or in its place. Position 1 means
// after it, any other value before it; with replace the position is ignored.
bool StationDatabase::AddHDItem(Date reference, const std::shared_ptr<HDItem>& item, int32_t position,
                                bool sweeper, bool replace) {
    if (!m_db || !m_playout || !item) {
        return false;
    }
    // Title, artist and length are taken from this fresh lookup, not from the caller's object,
    // which supplies only the reference.
    const auto stored = m_playout->GetHDItem(item->Reference, 1);
    auto target = GetItem(reference, false);
    if (!stored || !target) {
        return false;
    }
    std::shared_ptr<LogItem> entry;
    if (replace) {
        if (isMarker(*target) || lockedByZolt(*target)) {
            return false;
        }
        // The entry keeps its reference, flags and mode. Clearing Status also brings a
        // soft-deleted item back, so the new audio counts in the hour's time.
        entry = target;
        entry->Status = 0;
        entry->Contact.clear();
    } else {
        const auto place = position == 1 ? placeAfter(reference) : placeBefore(reference, reference);
        if (!place) {
            return false;
        }
        entry = std::make_shared<LogItem>();
        entry->Reference = *place;
    }
    entry->ItemType = sweeper ? litSweeper : litAudio;
    entry->HDRef = stored->Reference;
    entry->Title(1, stored->Title);
    entry->Title(2, stored->Artist);
    entry->Length = stored->Length;
    PlayoutDatabase::Transaction tx(*m_db);
    writeItem(*entry);
    retime(entry->Reference);
    tx.commit();
    return true;
}

bool StationDatabase::AddHDOrDBItem(Date reference, const std::shared_ptr<HDItem>& item, bool replace) {
    return AddHDItem(reference, item, 2, false, replace);
}

std::vector<std::pair<std::string, std::string>> StationDatabase::settingRows() {
    std::vector<std::pair<std::string, std::string>> rows;
    // The Settings table is created by the first writeSetting and not by Open, so its absence
    // simply means that there are no settings.
    if (!m_db || !m_db->hasTable("Settings")) {
        return rows;
    }
    auto stmt = m_db->prepare("SELECT \"Item\", \"Value\" FROM \"Settings\" ORDER BY \"Item\"");
    while (stmt.step()) {
        rows.emplace_back(stmt.text(0), stmt.text(1));
    }
    return rows;
}

std::shared_ptr<StationSettings> StationDatabase::GetSettings() {
    auto settings = std::make_shared<StationSettings>();
    for (const auto& [item, value] : settingRows()) {
        settings->SettingsText =
            GeneralUtility.AddParameterLine(settings->SettingsText, item, value, "=", true);
    }
    return settings;
}

bool StationDatabase::SaveSetting(const std::string& item, const std::string& value) {
    if (!m_db || item.empty()) {
        return false;
    }
    PlayoutDatabase::Transaction tx(*m_db);
    writeSetting(item, value, false);
    tx.commit();
    return true;
}

// Runs several statements, so the caller should hold a transaction. With keep, an existing row
// stays as it is, even if its value is empty.
void StationDatabase::writeSetting(const std::string& item, const std::string& value, bool keep) {
    // Laid out as the station-database functions read it: "Item" by its index "Main".
    m_db->exec(
        "CREATE TABLE IF NOT EXISTS \"Settings\" (\"Item\" VARCHAR(250) NOT NULL, \"Value\" VARCHAR(255));"
        "CREATE UNIQUE INDEX IF NOT EXISTS \"Settings_Main\" ON \"Settings\" (\"Item\")");
    if (keep) {
        auto there = m_db->prepare("SELECT 1 FROM \"Settings\" WHERE \"Item\" = ?1");
        there.bind(1, item);
        if (there.step()) {
            return;
        }
    }
    m_db->prepare("UPDATE \"Settings\" SET \"Value\" = ?2 WHERE \"Item\" = ?1")
        .bind(1, item)
        .bind(2, value)
        .run();
    // SQLite counts a matched row as changed even when the value is the same, so 0 means that the
    // item is missing and the insert cannot collide with the unique index.
    if (m_db->changes() == 0) {
        m_db->prepare("INSERT INTO \"Settings\" (\"Item\", \"Value\") VALUES (?1, ?2)")
            .bind(1, item)
            .bind(2, value)
            .run();
    }
}

// Finishes a newly made station file: a Description of the station type whose Version is still
// null. Once the version is set, a further call returns false and changes nothing.
bool StationDatabase::completeStation(const std::string& path) {
    std::string description;
    try {
        PlayoutDatabase probe(path, false);
        if (!probe.hasTable("Description")) {
            return false;
        }
        auto row =
            probe.prepare("SELECT \"Description\", \"Type\", \"Version\" FROM \"Description\" LIMIT 1");
        // Type is tested for null by itself, because SQLite reads a null as the integer 0.
        if (!row.step() || row.isNull(1) || row.integer(1) != kStationType || !row.isNull(2)) {
            return false;
        }
        description = row.text(0);
    } catch (const PlayoutError&) {
        return false;
    }
    // The probe is closed by now, as it lived inside the try block. Open takes the lock and adds
    // the log tables before any setting is written.
    StationDatabase station;
    if (station.Open(path, "") != 0) {
        return false;
    }
    try {
        PlayoutDatabase::Transaction tx(*station.m_db);
        station.writeSetting("StationName", description, true);
        // The setup wizard is the administrator's configuration of a new station.
        station.writeSetting("BeenSet", "1", true);
        // The version is set in the same transaction as the settings, so a failure leaves it null
        // and the file can be completed by a later call.
        station.m_db->prepare("UPDATE \"Description\" SET \"Version\" = ?1 WHERE \"Version\" IS NULL")
            .bind(1, kStationVersion)
            .run();
        tx.commit();
    } catch (const PlayoutError&) {
        return false;
    }
    return true;
}
