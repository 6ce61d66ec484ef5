#pragma once

#include "EventConnection.h"

#include <algorithm>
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
        for (const auto& slot : m_slots) {
            slot->event = nullptr;
        }
    }

    // The connection shares nothing with the event but its own slot, made here on the connecting side: a
    // host's connection may outlive the event and the unloaded library that raised it.
    [[nodiscard]] EventConnection Connect(Handler handler) {
        auto slot = std::make_shared<Slot>(Slot{std::move(handler), true, this});
        m_slots.push_back(slot);
        return EventConnection([weakSlot = std::weak_ptr<Slot>(slot)] {
            if (auto slot = weakSlot.lock()) {
                slot->connected = false;
                if (slot->event) {
                    // Not "slots": hosts that use Qt have a macro of that name.
                    auto& live = slot->event->m_slots;
                    live.erase(std::remove(live.begin(), live.end(), slot), live.end());
                }
            }
        });
    }

    // Unguarded: a handler's error ends the raise and reaches the raiser.
    void Raise(Args... args) const {
        // The usual single handler is held for the call without copying the list.
        if (m_slots.size() == 1) {
            const std::shared_ptr<Slot> slot = m_slots.front();
            if (slot->connected) {
                slot->handler(args...);
            }
            return;
        }
        for (const auto& slot : snapshot()) {
            if (slot->connected) {
                slot->handler(args...);
            }
        }
    }

    // Guarded: a handler's error is ignored and the next handler runs.
    void RaiseGuarded(Args... args) const {
        for (const auto& slot : snapshot()) {
            if (slot->connected) {
                try {
                    slot->handler(args...);
                } catch (...) {
                }
            }
        }
    }

private:
    struct Slot {
        Handler handler;
        bool connected;
        // Cleared when the event ends.
        Event* event;
    };
    using Slots = std::vector<std::shared_ptr<Slot>>;

    // Handlers may connect, disconnect or end the raising object while the raise runs.
    Slots snapshot() const { return m_slots; }

    Slots m_slots;
};
