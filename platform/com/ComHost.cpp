#include "platform/com/ComHost.h"

#include "platform/com/ComRegistration.h"
#include "platform/com/IClassFactory.h"
#include "platform/utility/cRegistryUtility.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

// Loaded libraries by path. The handles are closed only by FreeUnusedLibraries, never at exit: objects of a
// library may still be released by other static destructors then. The lock is held from loading a library
// until its object exists, so that no other thread unloads it in between; it is recursive because a
// library's constructor may create objects itself.
struct LoadedLibraries {
    std::recursive_mutex mutex;
    std::map<std::string, void*> handles;
};

LoadedLibraries& loaded() {
    static LoadedLibraries libraries;
    return libraries;
}

// The caller holds the lock.
void* loadLibrary(const std::string& givenPath, std::string& error) {
    // An empty name would hand back the program itself.
    if (givenPath.empty()) {
        error = "no library path";
        return nullptr;
    }
    std::error_code failed;
    std::string path = std::filesystem::weakly_canonical(givenPath, failed).string();
    if (failed || path.empty()) {
        path = givenPath;
    }
    auto& libraries = loaded();
    if (auto found = libraries.handles.find(path); found != libraries.handles.end()) {
        return found->second;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "the library cannot be loaded";
        return nullptr;
    }
    libraries.handles.emplace(path, handle);
    return handle;
}

template <typename Func> Func entryPoint(void* handle, const char* name) {
    return reinterpret_cast<Func>(dlsym(handle, name));
}

template <typename Func> HRESULT runEntryPoint(const std::string& path, const char* name) {
    std::lock_guard lock(loaded().mutex);
    std::string error;
    void* handle = loadLibrary(path, error);
    const auto function = handle ? entryPoint<Func>(handle, name) : nullptr;
    return function ? function() : E_FAIL;
}

[[noreturn]] void cannotCreate(const std::string& progId, const std::string& reason) {
    throw ComError(ceCannotCreateObject, progId, "Cannot create object " + progId + ": " + reason);
}

} // namespace

HRESULT ComHost::RegisterServer(const std::string& libraryPath) {
    return runEntryPoint<DllRegisterServerFunc>(libraryPath, "DllRegisterServer");
}

HRESULT ComHost::UnregisterServer(const std::string& libraryPath) {
    return runEntryPoint<DllUnregisterServerFunc>(libraryPath, "DllUnregisterServer");
}

ComPtr<IUnknown> ComHost::CreateObject(const std::string& progId) {
    // A ProgID names one key below the classes key, never a path to another key.
    if (progId.empty() || progId.find('\\') != std::string::npos) {
        cannotCreate(progId, "the name is not a ProgID");
    }
    const std::string path = RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, ComRegistration::ClassKey(progId),
                                                        ComRegistration::ServerValue, "");
    if (path.empty()) {
        cannotCreate(progId, "the class is not registered");
    }
    std::lock_guard lock(loaded().mutex);
    std::string error;
    void* handle = loadLibrary(path, error);
    if (!handle) {
        cannotCreate(progId, error);
    }
    const auto getClassObject = entryPoint<DllGetClassObjectFunc>(handle, "DllGetClassObject");
    if (!getClassObject) {
        cannotCreate(progId, path + " is not an object library");
    }
    void* out = nullptr;
    if (Failed(getClassObject(progId.c_str(), IClassFactory::IID, &out)) || !out) {
        cannotCreate(progId, path + " does not offer the class");
    }
    const auto factory = ComPtr<IClassFactory>::attach(static_cast<IClassFactory*>(out));
    out = nullptr;
    const HRESULT created = factory->CreateInstance(IUnknown::IID, &out);
    if (created == E_OUTOFMEMORY) {
        throw ComError::Standard(ceOutOfMemory, progId);
    }
    if (Failed(created) || !out) {
        cannotCreate(progId, "the class failed to make the object");
    }
    return ComPtr<IUnknown>::attach(static_cast<IUnknown*>(out));
}

int ComHost::FreeUnusedLibraries() {
    auto& libraries = loaded();
    std::lock_guard lock(libraries.mutex);
    int unloaded = 0;
    for (auto it = libraries.handles.begin(); it != libraries.handles.end();) {
        const auto canUnloadNow = entryPoint<DllCanUnloadNowFunc>(it->second, "DllCanUnloadNow");
        if (canUnloadNow && canUnloadNow() == S_OK) {
            dlclose(it->second);
            it = libraries.handles.erase(it);
            ++unloaded;
        } else {
            ++it;
        }
    }
    return unloaded;
}
