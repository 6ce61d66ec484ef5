#pragma once

#include "platform/com/EventConnection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An event of an object. Arguments declared as references (`Event<bool&>`) are by-reference arguments:
// each handler sees, and may change, what the handlers before it left, and the raiser reads them after.
// Handlers run in the order they connected. A handler connected during a raise first runs at the next
// raise; one disconnected during a raise is not called any more.
template <typename... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        // A handler ended the raising object: the raises under way keep the handlers until the last returns.
        if (m_raising > 0) {
            auto kept = std::make_shared<Kept>(Kept{std::move(m_slots), m_raising});
            for (const auto& slot : kept->list) {
                slot->event = nullptr;
                slot->kept = kept;
            }
            return;
        }
        for (const auto& slot : m_slots) {
            slot->event = nullptr;
        }
    }

    // The connection shares nothing with the event but its own slot, made here on the connecting side: a
    // host's connection may outlive the event and the unloaded library that raised it.
    [[nodiscard]] EventConnection Connect(Handler handler) {
        auto slot = std::make_shared<Slot>(Slot{std::move(handler), true, this, nullptr});
        m_slots.push_back(slot);
        return EventConnection([weakSlot = std::weak_ptr<Slot>(slot)] {
            if (auto slot = weakSlot.lock()) {
                slot->connected = false;
                if (Event* event = slot->event) {
                    // Raises go by position: the slot leaves the list once none runs.
                    if (event->m_raising > 0) {
                        event->m_pruneAfterRaise = true;
                    } else {
                        event->prune();
                    }
                }
            }
        });
    }

    // Unguarded: a handler's error ends the raise and reaches the raiser.
    void Raise(Args... args) const {
        // The usual single handler, with the least upkeep.
        if (m_slots.size() == 1) {
            Slot& slot = *m_slots.front();
            if (slot.connected) {
                const SoleRaise raise(*this, slot);
                slot.handler(args...);
            }
            return;
        }
        RaiseScope raise(*this);
        for (size_t i = 0; i < raise.count; ++i) {
            if (Slot* slot = raise.connected(i)) {
                slot->handler(args...);
            }
        }
    }

    // Guarded: a handler's error is ignored and the next handler runs.
    void RaiseGuarded(Args... args) const {
        RaiseScope raise(*this);
        for (size_t i = 0; i < raise.count; ++i) {
            if (Slot* slot = raise.connected(i)) {
                try {
                    slot->handler(args...);
                } catch (...) {
                }
            }
        }
    }

private:
    struct Kept;
    struct Slot {
        Handler handler;
        bool connected;
        // Cleared when the event ends.
        Event* event;
        // Once the event has ended during raises: the list, held until the last of those raises returns.
        std::shared_ptr<Kept> kept;
    };
    // Not "slots": hosts that use Qt have a macro of that name.
    using Slots = std::vector<std::shared_ptr<Slot>>;
    struct Kept {
        Slots list;
        // Raises under way when the event ended that have not returned yet.
        int32_t raises;
    };

    // One raise under way. Handlers may connect, disconnect or end the raising object meanwhile: a raise calls
    // the handlers connected when it began, by position, so no slot leaves the list while any raise runs, and
    // a raise whose event ends meanwhile goes on with the list the event left to it. Nothing is copied per
    // handler.
    struct RaiseScope {
        explicit RaiseScope(const Event& raising) : event(&raising), count(raising.m_slots.size()) {
            ++raising.m_raising;
        }
        ~RaiseScope() {
            // Also when a handler's error passes: the handler may have ended the event before it failed.
            noteEnd();
            if (event) {
                if (--event->m_raising == 0 && event->m_pruneAfterRaise) {
                    event->prune();
                }
            } else if (--kept->raises == 0) {
                release(kept);
            }
        }
        RaiseScope(const RaiseScope&) = delete;
        RaiseScope& operator=(const RaiseScope&) = delete;

        // The i-th handler when it is still connected, else nullptr.
        Slot* connected(size_t i) {
            noteEnd();
            Slot& slot = event ? *event->m_slots[i] : *kept->list[i];
            if (!slot.connected) {
                return nullptr;
            }
            current = &slot;
            return current;
        }
        // After a handler returned: did it end the event?
        void noteEnd() {
            if (current && event && !current->event) {
                kept = current->kept;
                event = nullptr;
            }
        }

        // nullptr once the event has ended.
        const Event* event;
        const size_t count;
        // The handler called last.
        Slot* current = nullptr;
        std::shared_ptr<Kept> kept;
    };

    // The raise of a sole handler: as RaiseScope, for one handler.
    struct SoleRaise {
        SoleRaise(const Event& raising, Slot& called) : event(raising), slot(called) { ++raising.m_raising; }
        ~SoleRaise() {
            if (slot.event) {
                if (--event.m_raising == 0 && event.m_pruneAfterRaise) {
                    event.prune();
                }
            } else if (--slot.kept->raises == 0) {
                release(slot.kept);
            }
        }
        SoleRaise(const SoleRaise&) = delete;
        SoleRaise& operator=(const SoleRaise&) = delete;

        const Event& event;
        Slot& slot;
    };

    // The last raise of an ended event has returned: the handlers go, the list with the last hold of it.
    static void release(const std::shared_ptr<Kept>& kept) {
        const std::shared_ptr<Kept> held = kept;
        for (const auto& slot : held->list) {
            slot->kept.reset();
        }
    }

    void prune() const {
        m_pruneAfterRaise = false;
        std::erase_if(m_slots, [](const std::shared_ptr<Slot>& slot) { return !slot->connected; });
    }

    // Mutable: a raise, const for its raiser, counts itself and takes the slots of handlers disconnected
    // meanwhile out after the last raise.
    mutable Slots m_slots;
    mutable int32_t m_raising = 0;
    mutable bool m_pruneAfterRaise = false;
};
