#pragma once

#include "platform/com/ComPtr.h"

#include <functional>
#include <string>
#include <vector>

// The library side of the object model: the creatable classes of one shared library and the work behind
// its four exported entry points. ProgIDs join the library name and the class name with a dot.
class ComModule {
public:
    struct Class {
        std::string name;
        std::function<ComPtr<IUnknown>()> create;
    };

    ComModule(std::string libraryName, std::vector<Class> creatableClasses);

    std::string ProgId(const Class& entry) const { return m_library + "." + entry.name; }

    // Writes every class's ProgID into the registry store; SELFREG_E_CLASS when the store refuses.
    HRESULT RegisterServer() const noexcept;
    // Removes the ProgID keys again; a missing key is no error.
    HRESULT UnregisterServer() const noexcept;
    // A class factory for the ProgID (compared without regard to case); CLASS_E_CLASSNOTAVAILABLE for a
    // class that is not creatable or not ours.
    HRESULT GetClassObject(const char* progId, const char* iid, void** out) const noexcept;
    // S_OK while no object of this library lives, else S_FALSE.
    HRESULT CanUnloadNow() const noexcept;

    // Absolute path of the shared library (or program) this code is linked into.
    static std::string ModulePath();

private:
    std::string m_library;
    std::vector<Class> m_classes;
};
