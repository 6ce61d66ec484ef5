/*
 * Serves configuration reads, writes, deletes and listings by turning the caller's hive number
 * into RegistryStore's own type and passing the call on. storeHive does this for every method, and
 * its empty result ends the call before the store is touched: reads then give the caller's
 * default, writes and deletes false, listings nothing.
 */
#include "platform/utility/cRegistryUtility.h"

#include "platform/utility/RegistryStore.h"

#include <optional>

thread_local cRegistryUtility RegistryUtility;

namespace {

std::optional<RegistryStore::Hive> storeHive(RegistryHive hive) {
    switch (hive) {
    case HKEY_LOCAL_MACHINE:
        return RegistryStore::Hive::LocalMachine;
    case HKEY_CURRENT_USER:
        return RegistryStore::Hive::CurrentUser;
    }
    // Reached by a number cast to the enum that names neither hive, such as 3.
    return std::nullopt;
}

} // namespace

int32_t cRegistryUtility::ReadDWORD(RegistryHive hive, const std::string& key, const std::string& name,
                                    int32_t defaultValue) {
    const auto store = storeHive(hive);
    // The default also stands in when the store yields no value; a stored 0 comes back as 0.
    return store ? RegistryStore::readDWORD(*store, key, name).value_or(defaultValue) : defaultValue;
}

std::string cRegistryUtility::ReadString(RegistryHive hive, const std::string& key, const std::string& name,
                                         const std::string& defaultValue) {
    const auto store = storeHive(hive);
    if (!store) {
        return defaultValue;
    }
    auto text = RegistryStore::readString(*store, key, name);
    // Presence decides, not content: a stored empty text is returned as it is, not replaced by the
    // default.
    return text ? std::move(*text) : defaultValue;
}

bool cRegistryUtility::WriteDWORD(RegistryHive hive, const std::string& key, const std::string& name,
                                  int32_t value, int32_t /*defaultValue*/) {
    const auto store = storeHive(hive);
    return store && RegistryStore::writeDWORD(*store, key, name, value);
}

bool cRegistryUtility::WriteString(RegistryHive hive, const std::string& key, const std::string& name,
                                   const std::string& text, const std::string& /*defaultValue*/) {
    const auto store = storeHive(hive);
    return store && RegistryStore::writeString(*store, key, name, text);
}

bool cRegistryUtility::DeleteKey(RegistryHive hive, const std::string& key) {
    const auto store = storeHive(hive);
    return store && RegistryStore::deleteKey(*store, key);
}

std::string cRegistryUtility::EnumSubKeys(RegistryHive hive, const std::string& key) {
    const auto store = storeHive(hive);
    if (!store) {
        return {};
    }
    // A listing that throws gives "", not the names joined so far, so callers cannot tell a
    // failure from a key without sub-keys.
    try {
        std::string joined;
        for (const auto& name : RegistryStore::subKeys(*store, key)) {
            if (!joined.empty()) {
                joined += '|';
            }
            joined += name;
        }
        return joined;
    } catch (...) {
        return {};
    }
}

std::vector<std::string> cRegistryUtility::SubKeyNames(RegistryHive hive, const std::string& key) {
    const auto store = storeHive(hive);
    if (!store) {
        return {};
    }
    try {
        return RegistryStore::subKeys(*store, key);
    } catch (...) {
        return {};
    }
}
