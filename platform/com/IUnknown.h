#pragma once

#include <cstdint>

// Result codes of the object model's C entry points and of QueryInterface; negative means failure.
using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

inline constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// The base of every interface. Interface identities are texts: each interface declares
// `static constexpr const char* IID`. Objects are reference counted and end on their last Release.
class IUnknown {
public:
    static constexpr const char* IID = "IUnknown";

    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // On success *out holds the object as the asked interface, already counted.
    virtual HRESULT QueryInterface(const char* iid, void** out) = 0;

protected:
    ~IUnknown() = default;
};
