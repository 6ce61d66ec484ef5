/*
 * Points two environment variables at the object's own temporary folders, resets the registry
 * store to match, and on destruction resets it again before putting the old values back.
 */
#include "tests/support/TempRegistry.h"

#include "platform/utility/RegistryStore.h"

#include <cstdlib>

namespace {

void remember(const char* name, std::string& value, bool& had) {
    const char* v = std::getenv(name);
    // The flag tells an unset variable from one set to an empty string, which both leave the value
    // empty.
    had = v != nullptr;
    value = v ? v : "";
}

void restore(const char* name, const std::string& value, bool had) {
    if (had) {
        ::setenv(name, value.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace

TempRegistry::TempRegistry() {
    remember("TAVONA_REGISTRY_DIR", m_oldRegistry, m_hadRegistry);
    remember("TAVONA_DATA_DIR", m_oldData, m_hadData);
    ::setenv("TAVONA_REGISTRY_DIR", m_folder.path().c_str(), 1);
    ::setenv("TAVONA_DATA_DIR", m_data.path().c_str(), 1);
    RegistryStore::reset();
}

TempRegistry::~TempRegistry() {
    RegistryStore::reset();
    restore("TAVONA_REGISTRY_DIR", m_oldRegistry, m_hadRegistry);
    restore("TAVONA_DATA_DIR", m_oldData, m_hadData);
}
