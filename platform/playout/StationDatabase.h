#pragma once

#include "platform/playout/LogChangeNotice.h"
#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DirectoryContact;
class HDItem;
class LogItem;
class PlayoutDatabase;
class PlayoutStatement;
class PlayoutAudio;
class StationSettings;
class TavonaLibraries;

// A station database and the station's log in it. The file is a SQLite database that also holds the
// station's "Description" and "Settings" tables; the log lives in the tables "LogItems" and "LogChanges",
// made when missing. While no database is open, look-ups give nothing and changes give false (0 for a move).
class StationDatabase {
public:
    // Open results besides 0.
    static constexpr int32_t kFileNotFound = 3024;
    static constexpr int32_t kNotADatabase = 3343;
    static constexpr int32_t kConnectNotSupported = 3151;
    // The file is being compacted (or otherwise held exclusively).
    static constexpr int32_t kInUse = 3045;
    // The description row's "Type" of a station database.
    static constexpr int32_t kStationType = 14;
    // The description row's "Version" of a station database this system has completed.
    static constexpr double kStationVersion = 3.0;

    StationDatabase();
    ~StationDatabase();

    // Accepted; no effect in the stand-in. OpenFlag is the same member.
    bool HostedFlag = false;
    void OpenFlag(bool value) { HostedFlag = value; }
    bool OpenFlag() const { return HostedFlag; }

    void Library(std::shared_ptr<TavonaLibraries> library) { m_library = std::move(library); }
    // The audio store that AddHDItem and AddHDOrDBItem take their items from.
    void PlayoutAudio(std::shared_ptr<::PlayoutAudio> playout) { m_playout = std::move(playout); }

    // 0 when opened (an existing file only; a connect text is not supported), else kFileNotFound,
    // kNotADatabase, kInUse or kConnectNotSupported. Closes what was open first. While open, the file carries
    // a shared lock, so that the station-database functions never compact it under the log.
    int32_t Open(const std::string& path, const std::string& connect);
    void Close(int32_t& result);
    void Close();
    bool isOpen() const { return m_db != nullptr; }
    // The open database's file; empty while none is open.
    std::string path() const;
    void ShowSettingsDialog(int32_t& result);

    bool IsLogEmpty();
    // Clears the held mark (lifHeld) of the items at the references, all in one transaction; the number of
    // items changed. No other bit and no other item is touched.
    int32_t clearHeldMarks(const std::vector<Date>& references);

    // The flag of the look-ups is accepted and changes nothing: soft-deleted items are always included.
    std::shared_ptr<LogItem> GetItem(Date reference, bool flag);
    // First and last item of the log at or after reference.
    std::shared_ptr<LogItem> FirstItem(Date reference, bool flag);
    std::shared_ptr<LogItem> LastItem(Date reference, bool flag);
    // The item right after or before reference.
    std::shared_ptr<LogItem> NextItem(Date reference, bool flag);
    std::shared_ptr<LogItem> PrevItem(Date reference, bool flag);

    // Up to n items from reference on (the item at reference included), in log order; the same items as a
    // chain of NextItem, read by one query.
    std::vector<std::shared_ptr<LogItem>> ItemsFrom(Date reference, int32_t n);

    // Keeps the reads made while it lives in one read transaction of the file: one view of the log and one
    // lock cycle for them all. It holds no write lock, and ends with its scope (keep it short: a writer of
    // another connection waits for it). Nothing when no database is open or a transaction is under way.
    class ReadScope {
    public:
        explicit ReadScope(StationDatabase& db);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        PlayoutDatabase* m_db = nullptr;
    };

    // The marker of the hour that holds reference; nothing when that hour has none.
    std::shared_ptr<LogItem> HourItem(Date reference);
    // Reference of that marker, the hour's start; 0 when there is none.
    Date HourStart(Date reference);
    // Day and start seconds of the item at reference; of the reference itself when there is no item.
    tyDateTime LogTime(Date reference);
    int32_t LogDay(Date reference);

    // A new item from Serialise text; nothing when "reference" or "type" is missing or unreadable.
    std::shared_ptr<LogItem> ParseItem(const std::string& text);

    // Stores the item at reference (adding or replacing). False for a marker off an hour's start, an item
    // outside every hour or on a marker's place, or no open database.
    bool SaveItem(Date reference, const std::shared_ptr<LogItem>& item);
    void Notify(const LogChangeNotice& notice);
    // Soft-deleted items are restored, others soft-deleted; permanent removes the item. With voice, a
    // permanently deleted voice link also takes its audio item out of the store when no other item uses it.
    // False for no item, an hour marker or an item locked by Zolt.
    bool DeleteRestoreItem(Date reference, bool permanent, bool voice);
    // Moves the item above destination; its new reference, 0 when it was not moved.
    Date MoveItem(Date source, Date destination);
    // A voice link becomes an audio item, any other item (but a marker) a voice link of the contact.
    bool ConvertItem(Date reference, const std::shared_ptr<DirectoryContact>& contact);
    bool SoftDeleteHour(Date hourStart);
    bool RestoreHour(Date hourStart);
    // mode 0 standby, 1 live assist, 2 automation; fade sets auto-fade on an automation hour.
    bool ChangeHourMode(Date hourStart, int32_t& mode, bool fade);
    // Puts the store's item of item's reference into the log: in place of the item at reference (replace),
    // else before it (position 2) or after it (position 1). False when the store has no such item.
    bool AddHDItem(Date reference, const std::shared_ptr<HDItem>& item, int32_t position, bool sweeper,
                   bool replace);
    bool AddHDOrDBItem(Date reference, const std::shared_ptr<HDItem>& item, bool replace);

    std::shared_ptr<StationSettings> GetSettings();
    // The rows of the "Settings" table as (item, value), sorted by item; empty without the table.
    std::vector<std::pair<std::string, std::string>> settingRows();
    // Writes one row of the "Settings" table (made when missing); false when no database is open.
    bool SaveSetting(const std::string& item, const std::string& value);

    // The start of hour h (0..24) of a day, exactly as the log keys its hour markers.
    static Date hourReference(int64_t day, int32_t hour);

    // Takes on a station database that the station-database functions prepared and this system has not
    // completed yet (a description row of type kStationType without a version): its log tables, the settings
    // "StationName" (the description) and "BeenSet" = 1 unless they are there, and kStationVersion, in one
    // transaction. True when it did; any other file is left exactly as it was.
    static bool completeStation(const std::string& path);

private:
    struct Hour {
        Date start;
        Date end;
    };
    std::optional<Hour> hourOf(Date reference);
    std::shared_ptr<LogItem> itemWhere(const std::string& condition, Date reference);
    void writeItem(const LogItem& item);
    void retime(Date hourStart);
    // Soft-deletes an hour with its items, or restores it and the items that went with it.
    bool setHourDeleted(Date hourStart, bool deleted);
    std::optional<Date> placeBefore(Date reference, Date exclude);
    std::optional<Date> placeAfter(Date reference);
    // Within the caller's transaction; keep leaves a row that is there as it is.
    void writeSetting(const std::string& item, const std::string& value, bool keep);

    struct FileLock {
        explicit FileLock(int fd) : fd(fd) {}
        ~FileLock();
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;
        int fd;
    };

    // The lock outlives the connection: it is taken first and given up last.
    std::unique_ptr<FileLock> m_lock;
    std::unique_ptr<PlayoutDatabase> m_db;
    // The look-up statements, prepared once for the open file and reset after each use (an unreset
    // statement would keep its read open). Declared after m_db: they end before the connection.
    std::unordered_map<std::string, std::unique_ptr<PlayoutStatement>> m_statements;
    PlayoutStatement& statement(const std::string& sql);
    std::shared_ptr<TavonaLibraries> m_library;
    std::shared_ptr<::PlayoutAudio> m_playout;
};
