/*
 * Does the work behind a library's entry points over one table of creatable classes. Registration
 * writes the library's own path under each class's ProgID; a later request for a ProgID finds its
 * table entry and wraps the entry's create function in a class factory, which makes the objects.
 * Factories and objects built on ComObject share one live count, and that count decides whether
 * the library may be unloaded.
 */
#include "platform/com/ComModule.h"

#include "platform/com/ComObject.h"
#include "platform/com/ComRegistration.h"
#include "platform/com/IClassFactory.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/cRegistryUtility.h"

#include <dlfcn.h>
#include <filesystem>
#include <new>

namespace {

// Holds its own copy of the create function. As a ComObject it is counted too, so a factory still
// held keeps the library loaded.
class ClassFactory : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(std::function<ComPtr<IUnknown>()> create) : m_create(std::move(create)) {}

    // No exception leaves here: the caller is on the other side of a C boundary.
    HRESULT CreateInstance(const char* iid, void** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        try {
            const ComPtr<IUnknown> object = m_create();
            // QueryInterface counts the caller's reference before the local one is dropped on
            // return; an object without the wanted interface is released here and ends.
            return object ? object->QueryInterface(iid, out) : E_FAIL;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    std::function<ComPtr<IUnknown>()> m_create;
};

// Anything inside this module will do for dladdr.
void moduleAnchor() {}

} // namespace

ComModule::ComModule(std::string libraryName, std::vector<Class> creatableClasses)
    : m_library(std::move(libraryName)), m_classes(std::move(creatableClasses)) {}

// No exception leaves the entry points: their callers are on the other side of a C boundary.
HRESULT ComModule::RegisterServer() const noexcept {
    try {
        const std::string path = ModulePath();
        if (path.empty()) {
            return SELFREG_E_CLASS;
        }
        for (const auto& entry : m_classes) {
            const std::string key = ComRegistration::ClassKey(ProgId(entry));
            if (!RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, ComRegistration::ServerValue, path) ||
                !RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, ComRegistration::ThreadingModelValue,
                                             ComRegistration::ApartmentModel)) {
                return SELFREG_E_CLASS;
            }
        }
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

HRESULT ComModule::UnregisterServer() const noexcept {
    try {
        HRESULT result = S_OK;
        for (const auto& entry : m_classes) {
            if (!RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, ComRegistration::ClassKey(ProgId(entry)))) {
                // A failed key does not stop the loop, so the remaining classes are still removed.
                result = SELFREG_E_CLASS;
            }
        }
        return result;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

HRESULT ComModule::GetClassObject(const char* progId, const char* iid, void** out) const noexcept {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!progId) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    try {
        for (const auto& entry : m_classes) {
            if (AnsiText::equalNoCase(progId, ProgId(entry))) {
                // The temporary reference lasts until QueryInterface has counted the caller's, so
                // the factory lives on with exactly that one; for an unknown iid it ends here.
                return MakeObject<ClassFactory>(entry.create)->QueryInterface(iid, out);
            }
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModule::CanUnloadNow() const noexcept {
    return ModuleObjectCount() == 0 ? S_OK : S_FALSE;
}

std::string ComModule::ModulePath() {
    Dl_info info{};
    // dladdr names the binary that contains the given address, so an address inside this code
    // finds the library rather than the host program.
    if (dladdr(reinterpret_cast<void*>(&moduleAnchor), &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical(info.dli_fname, error);
    // When the path cannot be resolved, the loader's own name for the library is used as it is.
    return error ? std::string(info.dli_fname) : path.string();
}
