#pragma once

#include <functional>
#include <utility>

// A handler's hold on an event: the handler stays connected until this is disconnected or destroyed.
// Safe in any order with the event's end.
class EventConnection {
public:
    EventConnection() = default;
    explicit EventConnection(std::function<void()> disconnect) : m_disconnect(std::move(disconnect)) {}
    EventConnection(EventConnection&& other) noexcept : m_disconnect(std::exchange(other.m_disconnect, {})) {}
    EventConnection& operator=(EventConnection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            m_disconnect = std::exchange(other.m_disconnect, {});
        }
        return *this;
    }
    ~EventConnection() { Disconnect(); }

    void Disconnect() {
        if (auto disconnect = std::exchange(m_disconnect, {})) {
            disconnect();
        }
    }

private:
    std::function<void()> m_disconnect;
};
