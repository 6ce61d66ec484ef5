#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Ends one handler's subscription when it goes out of scope (or on Disconnect).
class ControlEventConnection {
public:
    ControlEventConnection() = default;
    explicit ControlEventConnection(std::shared_ptr<bool> live) : m_live(std::move(live)) {}
    ControlEventConnection(ControlEventConnection&&) noexcept = default;
    ControlEventConnection& operator=(ControlEventConnection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            m_live = std::move(other.m_live);
        }
        return *this;
    }
    ControlEventConnection(const ControlEventConnection&) = delete;
    ControlEventConnection& operator=(const ControlEventConnection&) = delete;
    ~ControlEventConnection() { Disconnect(); }

    void Disconnect() {
        if (m_live) {
            *m_live = false;
            m_live.reset();
        }
    }
    bool Connected() const { return m_live && *m_live; }

private:
    std::shared_ptr<bool> m_live;
};

// An event of a control or object. Handlers run synchronously in the order they connected. A handler that
// disconnects (itself or another) during a raise is not called afterwards; one connected during a raise
// waits for the next. Raise lets a handler's exception travel to the raiser; RaiseGuarded ignores it, for
// events whose design says the host's errors are ignored.
template <typename... Args> class ControlEvent {
public:
    using Handler = std::function<void(Args...)>;

    [[nodiscard]] ControlEventConnection Connect(Handler handler) {
        auto live = std::make_shared<bool>(true);
        m_slots.push_back({std::make_shared<Handler>(std::move(handler)), live});
        return ControlEventConnection(live);
    }

    void Raise(Args... args) {
        for (const Slot& slot : snapshot()) {
            if (*slot.live) {
                (*slot.handler)(args...);
            }
        }
    }

    void RaiseGuarded(Args... args) {
        for (const Slot& slot : snapshot()) {
            if (*slot.live) {
                try {
                    (*slot.handler)(args...);
                } catch (...) {
                    // The host's handler failed; the design ignores it.
                }
            }
        }
    }

    size_t HandlerCount() {
        prune();
        return m_slots.size();
    }

private:
    struct Slot {
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> live;
    };

    void prune() {
        std::erase_if(m_slots, [](const Slot& slot) { return !*slot.live; });
    }
    std::vector<Slot> snapshot() {
        prune();
        return m_slots;
    }

    std::vector<Slot> m_slots;
};
