#pragma once

#include "platform/utility/tyDateTime.h"

#include <memory>
#include <string>
#include <vector>

class cHoldJournal;
class Request;
class RequestChannel;

// The holds the connected client has taken on log items: the lock list, which remembers whether each item
// was marked already so that a release undoes only the server's own marks, and the journal that lets a
// later start clear the marks of a run that ended without releasing them.
class LogItemHolds {
public:
    // Events go out through the channel. The journal is at cHoldJournal::defaultPath() until setJournal.
    explicit LogItemHolds(RequestChannel& channel);
    ~LogItemHolds();

    // Takes the client's one hold on the item; the request is answered when the hold cannot be recorded.
    void AddSegLock(Date ref, Request& request);
    void RemoveSegLock(Date ref);
    // Every hold at once, in one write transaction of the station database; the events last hold first.
    void releaseAll();
    // The item held at from now stands at to: its hold follows it, so that its release finds it there.
    void itemMoved(Date from, Date to);
    // Clears the marks that an earlier run recorded and never released, while no hold is taken; a journal that
    // was set aside or cannot be used gets its row in the event history.
    void clearStale();

    // Read again from the path given.
    void setJournal(const std::string& path);
    const cHoldJournal& journal() const { return *m_journal; }

private:
    struct Entry {
        Date Reference = 0;
        bool WasLocked = false;
    };

    RequestChannel& m_channel;
    // One entry per held item, in the order the holds were taken.
    std::vector<Entry> m_entries;
    std::unique_ptr<cHoldJournal> m_journal;
};
