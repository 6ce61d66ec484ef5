#pragma once

#include <string>

// Where a registered class is written: HKEY_LOCAL_MACHINE "Software\Classes\<ProgID>" with the string values
// "InprocServer" (absolute path of the shared library) and "ThreadingModel" ("Apartment").
namespace ComRegistration {

inline constexpr const char* ClassesKey = "Software\\Classes";
inline constexpr const char* ServerValue = "InprocServer";
inline constexpr const char* ThreadingModelValue = "ThreadingModel";
inline constexpr const char* ApartmentModel = "Apartment";

inline std::string ClassKey(const std::string& progId) {
    return std::string(ClassesKey) + "\\" + progId;
}

} // namespace ComRegistration

// The four entry points every in-process library exports (as C functions, under these names).
extern "C" {
using DllRegisterServerFunc = int32_t (*)();
using DllUnregisterServerFunc = int32_t (*)();
using DllGetClassObjectFunc = int32_t (*)(const char* progId, const char* iid, void** out);
using DllCanUnloadNowFunc = int32_t (*)();
}

#define COM_EXPORT extern "C" __attribute__((visibility("default")))

// Defines the four entry points of a library over its ComModule, which `moduleOf()` returns.
#define COM_MODULE_ENTRY_POINTS(moduleOf)                                                                      \
    COM_EXPORT HRESULT DllRegisterServer() { return moduleOf().RegisterServer(); }                            \
    COM_EXPORT HRESULT DllUnregisterServer() { return moduleOf().UnregisterServer(); }                        \
    COM_EXPORT HRESULT DllGetClassObject(const char* progId, const char* iid, void** out) {                   \
        return moduleOf().GetClassObject(progId, iid, out);                                                   \
    }                                                                                                          \
    COM_EXPORT HRESULT DllCanUnloadNow() { return moduleOf().CanUnloadNow(); }
