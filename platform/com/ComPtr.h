#pragma once

#include "platform/com/IUnknown.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// A counted reference to an object of the object model.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : m_p(p) {
        if (m_p) {
            m_p->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.get())) {}
    // Takes the reference over, seen through another interface: no count changes.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U>&& other) noexcept : m_p(other.m_p) {
        other.m_p = nullptr;
    }
    ~ComPtr() { reset(); }

    // Take the new reference before dropping the old one: the old object's end may release the new one.
    ComPtr& operator=(const ComPtr& other) {
        ComPtr copy(other);
        swap(copy);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr moved(std::move(other));
        swap(moved);
        return *this;
    }

    // Takes over a reference that is already counted (from QueryInterface or CreateInstance).
    static ComPtr attach(T* p) {
        ComPtr result;
        result.m_p = p;
        return result;
    }

    void reset() {
        if (T* p = std::exchange(m_p, nullptr)) {
            p->Release();
        }
    }
    void swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // The same object seen through another interface; empty when it does not offer it.
    template <typename U> ComPtr<U> query() const {
        void* out = nullptr;
        if (m_p && m_p->QueryInterface(U::IID, &out) == S_OK) {
            return ComPtr<U>::attach(static_cast<U*>(out));
        }
        return {};
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    template <typename U> friend class ComPtr;

    T* m_p = nullptr;
};

// True when both refer to the same object, whichever interfaces they hold.
template <typename A, typename B> bool SameObject(const ComPtr<A>& a, const ComPtr<B>& b) {
    return a.template query<IUnknown>().get() == b.template query<IUnknown>().get();
}
