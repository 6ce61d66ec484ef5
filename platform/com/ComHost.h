#pragma once

#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"

#include <string>

// The host side of the object model: registering shared libraries and creating their objects by ProgID.
// A library stays loaded until FreeUnusedLibraries finds it without live objects.
class ComHost {
public:
    // Loads the library and runs its DllRegisterServer or DllUnregisterServer. A library that cannot be
    // loaded or lacks the entry point gives E_FAIL.
    static HRESULT RegisterServer(const std::string& libraryPath);
    static HRESULT UnregisterServer(const std::string& libraryPath);

    // Looks the ProgID up in the registry store, loads its library and creates the object.
    // Throws ComError ceCannotCreateObject (source: the ProgID) when any step fails.
    static ComPtr<IUnknown> CreateObject(const std::string& progId);

    // Unloads every loaded library whose DllCanUnloadNow answers S_OK; returns how many. Call it while no
    // other thread releases objects: a last Release still runs the library's code after its count is 0.
    static int FreeUnusedLibraries();
};

// CreateObject seen through interface T; ceTypeMismatch when the object does not offer it.
template <typename T> ComPtr<T> CreateObject(const std::string& progId) {
    ComPtr<T> object = ComHost::CreateObject(progId).template query<T>();
    if (!object) {
        throw ComError::Standard(ceTypeMismatch, progId);
    }
    return object;
}
