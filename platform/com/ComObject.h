#pragma once

#include "platform/com/ComPtr.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

// Objects of this module (the program or shared library that links this copy) that are still alive;
// a library may be unloaded only while it is 0.
std::atomic<int32_t>& ModuleObjectCount();

// The reference counting and QueryInterface of an object that offers the given interfaces.
// The count starts at 0; make objects with MakeObject, which hands out the first reference.
template <typename... Interfaces> class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "an object offers at least one interface");

public:
    ComObject() { ++ModuleObjectCount(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    uint32_t AddRef() override { return ++m_references; }
    uint32_t Release() override {
        const uint32_t left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT QueryInterface(const char* iid, void** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!iid) {
            return E_NOINTERFACE;
        }
        const std::string_view wanted(iid);
        if (wanted == IUnknown::IID) {
            *out = static_cast<IUnknown*>(
                static_cast<std::tuple_element_t<0, std::tuple<Interfaces...>>*>(this));
        } else {
            ((wanted == Interfaces::IID ? (*out = static_cast<Interfaces*>(this), true) : false) || ...);
        }
        if (!*out) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

protected:
    virtual ~ComObject() { --ModuleObjectCount(); }

private:
    std::atomic<uint32_t> m_references{0};
};

template <typename T, typename... Args> ComPtr<T> MakeObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}
