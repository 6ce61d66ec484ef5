/*
 * Keeps the client's holds in three places that have to agree: the list in memory, the held mark
 * in each item's Flags, and the journal on disk. A mark of our own is recorded in the journal
 * before it is set, and on a release of all holds the record goes after the mark, so a run that
 * breaks off leaves a record from which clearStale can clear it. An item that was marked before we
 * came gets a list entry but no record, and its mark is left alone. Changes are told through the
 * channel's events.
 */
#include "server/protocol/LogItemHolds.h"

#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "server/protocol/LogItemDescription.h"
#include "server/protocol/Request.h"
#include "server/protocol/RequestChannel.h"
#include "server/protocol/cHoldJournal.h"
#include "server/protocol/cNetServerCmdChannelEvents.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The lock list is the command channel's: the trace names its routines as the channel's.
const char* const kClass = "cNetServerCmdChannel::";

} // namespace

LogItemHolds::LogItemHolds(RequestChannel& channel)
    : m_channel(channel), m_journal(std::make_unique<cHoldJournal>(cHoldJournal::defaultPath())) {}

LogItemHolds::~LogItemHolds() = default;

// Replaces the journal object alone. The list of holds stays, and records already written to the
// earlier path are not carried over.
void LogItemHolds::setJournal(const std::string& path) {
    m_journal = std::make_unique<cHoldJournal>(path);
}

// Works in two passes: the first looks up the items and sorts out which marks are ours, the second
// changes the database and the journal together. Without a station database no item is found, so
// no event is sent.
void LogItemHolds::releaseAll() {
    if (m_entries.empty()) {
        return;
    }
    RoutineTrace trace(std::string(kClass) + "ReleaseAllLocks");
    // Every mark goes in one transaction; the events follow, last hold first.
    std::vector<std::shared_ptr<LogItem>> released;
    std::vector<Date> ours;
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        auto item = gStationDatabase ? gStationDatabase->GetItem(entry->Reference, false) : nullptr;
        if (!item) {
            DebugLog("Unable to retrieve the Log Item " + std::to_string(entry->Reference));
            continue;
        }
        // An entry with WasLocked still gets its event, but its mark was there before the hold and
        // must survive it.
        if (entry->WasLocked) {
            DebugLog("Lock found but it was already locked when we locked it so leave the log item");
        } else {
            ours.push_back(entry->Reference);
        }
        released.push_back(std::move(item));
    }
    // This differs from the list above on purpose of the journal: an item that can no longer be
    // read has no mark to clear, but its record still has to be forgotten.
    std::vector<Date> recorded;
    for (const auto& entry : m_entries) {
        if (!entry.WasLocked) {
            recorded.push_back(entry.Reference);
        }
    }
    m_entries.clear();
    const std::string database = gStationDatabase ? gStationDatabase->path() : std::string();
    try {
        // Marks first, records second. If clearing throws, forget is skipped and the journal still
        // names the marks that remain.
        if (gStationDatabase) {
            gStationDatabase->clearHeldMarks(ours);
        }
        m_journal->forget(database, recorded);
    } catch (const std::exception& e) {
        // The journal keeps them: the next start clears them.
        DebugLog(std::string("Unable to release the holds: ") + e.what(), dbmNormal);
    }
    for (const auto& item : released) {
        m_channel.events().LogOperation(laLockItem, true, "Unlocked Log Item " + LogItemDescription(item));
    }
}

// Takes a hold in the order look up, record, list, mark. An item that cannot be found or is
// already held by this client ends the call without a reply.
void LogItemHolds::AddSegLock(Date ref, Request& request) {
    RoutineTrace trace(std::string(kClass) + "AddSegLock");
    auto item = gStationDatabase ? gStationDatabase->GetItem(ref, false) : nullptr;
    if (!item) {
        trace.exit("Unable to retrieve the log item");
        return;
    }
    // One hold per item: a repeated lock would otherwise take the "already held" of our own mark.
    if (std::any_of(m_entries.begin(), m_entries.end(),
                    [ref](const Entry& entry) { return entry.Reference == ref; })) {
        trace.exit("Already held");
        return;
    }
    // Has to be read before the mark is set below, since afterwards our own mark could not be told
    // from an earlier one.
    const bool wasLocked = (item->Flags & lifHeld) != 0;
    const std::string database = gStationDatabase->path();
    if (!wasLocked && !m_journal->record(database, ref)) {
        // A mark the journal does not hold could outlive a crash: the hold is refused, and said so.
        const std::string description = LogItemDescription(item);
        std::string params =
            GeneralUtility.AddParameter("", "reference", GeneralUtility.DateToText(ref), "=", true, " ");
        params = GeneralUtility.AddParameter(params, "reason", "Unable to record the hold", "=", true, " ");
        request.reply("HUBS_LOGENTRYBAD", params);
        m_channel.events().LogOperation(laLockItem, false, "Failed to lock Log Item " + description);
        trace.exit("Unable to record the hold");
        return;
    }
    m_entries.push_back({ref, wasLocked});
    item->Flags |= lifHeld;
    if (!gStationDatabase->SaveItem(item->Reference, item) && !wasLocked) {
        m_journal->forget(database, {ref});
    }
    m_channel.events().LogOperation(laLockItem, true, "Locked Log Item " + LogItemDescription(item));
}

// Gives back one hold. A reference the client does not hold changes nothing, so a mark set by
// someone else cannot be taken off this way.
void LogItemHolds::RemoveSegLock(Date ref) {
    RoutineTrace trace(std::string(kClass) + "RemoveSegLock");
    auto item = gStationDatabase ? gStationDatabase->GetItem(ref, false) : nullptr;
    if (!item) {
        trace.exit("Unable to retrieve the Log Item");
        return;
    }
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [ref](const Entry& held) { return held.Reference == ref; });
    if (entry == m_entries.end()) {
        return;
    }
    if (entry->WasLocked) {
        DebugLog("Lock found but it was already locked when we locked it so leave the log item");
    } else {
        item->Flags &= ~lifHeld;
        gStationDatabase->SaveItem(item->Reference, item);
        m_journal->forget(gStationDatabase->path(), {ref});
    }
    // The iterator is no longer valid after this, so WasLocked has to be read before it.
    m_entries.erase(entry);
    m_channel.events().LogOperation(laLockItem, true, "Unlocked Log Item " + LogItemDescription(item));
}

// Called after the move, when the item already stands at its new reference. A hold on an item that
// was marked before has no journal record, so changing the entry is enough. For the others the
// station database must be open, as its path names the record.
void LogItemHolds::itemMoved(Date from, Date to) {
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->Reference != from) {
            continue;
        }
        entry->Reference = to;
        if (entry->WasLocked) {
            return;
        }
        // The new record is written before the old one is dropped, so the journal does not pass
        // through a moment with neither.
        const bool recorded = m_journal->record(gStationDatabase->path(), to);
        m_journal->forget(gStationDatabase->path(), {from});
        if (!recorded) {
            // A mark the journal does not hold could outlive a crash: the hold ends here.
            gStationDatabase->clearHeldMarks({to});
            m_channel.events().LogOperation(laLockItem, true,
                                            "Unlocked Log Item " +
                                                LogItemDescription(gStationDatabase->GetItem(to, false)));
            // The loop must not go on after this, as the iterator is gone; the return below ends
            // it, and with one entry per item there is no second match to look for.
            m_entries.erase(entry);
        }
        return;
    }
}

void LogItemHolds::clearStale() {
    // A journal that was set aside (or cannot be used) gets its row in the event history.
    if (const std::string problem = m_journal->takeProblem(); !problem.empty()) {
        m_channel.events().LogOperation(laLockItem, false, problem);
    }
    // The journal also holds the records of holds taken in this run, and recovering now would
    // clear their marks while the client still relies on them.
    if (!m_entries.empty()) {
        return;
    }
    const int32_t cleared = m_journal->recover();
    if (cleared > 0) {
        DebugLog("Cleared " + std::to_string(cleared) + " held marks left by an earlier run", dbmNormal);
    }
}
