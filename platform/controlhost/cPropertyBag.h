#pragma once

#include "platform/raster/TextFont.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

using PropertyBytes = std::vector<uint8_t>;
using PropertyValue =
    std::variant<std::monostate, bool, int32_t, double, std::string, PropertyBytes, TextFont>;

// The container's store of a control's persisted properties. A value equal to its default is not written
// (and an older stored value of that name goes), so reading it back gives the default again.
class cPropertyBag {
public:
    // The stored value when there is one of the default's kind, otherwise the default.
    PropertyValue ReadProperty(const std::string& name, const PropertyValue& defaultValue = {}) const;
    void WriteProperty(const std::string& name, const PropertyValue& value,
                       const PropertyValue& defaultValue = {});

    template <typename T> T Read(const std::string& name, const T& defaultValue) const {
        const PropertyValue value = ReadProperty(name, defaultValue);
        const T* typed = std::get_if<T>(&value);
        return typed ? *typed : defaultValue;
    }

    bool Contains(const std::string& name) const;
    size_t Count() const { return m_values.size(); }
    void Clear() { m_values.clear(); }

private:
    // Names compare without regard to ASCII case, as the container's do.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, PropertyValue, NoCase> m_values;
};
