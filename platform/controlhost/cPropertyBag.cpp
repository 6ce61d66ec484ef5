/*
 * Keeps property values in a map whose ordering ignores case, so "Caption" and "CAPTION" reach the
 * same entry. The default passed by the caller decides both whether a value is stored and which
 * kind a read accepts.
 */
#include "platform/controlhost/cPropertyBag.h"

#include <algorithm>
#include <cctype>

bool cPropertyBag::NoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

PropertyValue cPropertyBag::ReadProperty(const std::string& name, const PropertyValue& defaultValue) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) {
        return defaultValue;
    }
    // A default of no kind takes whatever is stored; otherwise a stored value of another kind is not ours.
    if (std::holds_alternative<std::monostate>(defaultValue) ||
        found->second.index() == defaultValue.index()) {
        return found->second;
    }
    // Kinds are not converted: a stored int32_t 5 read with a double default of 2.0 gives 2.0.
    return defaultValue;
}

void cPropertyBag::WriteProperty(const std::string& name, const PropertyValue& value,
                                 const PropertyValue& defaultValue) {
    // Equality includes the kind, so an int32_t 0 with a default of false is stored.
    if (value == defaultValue) {
        m_values.erase(name);
        return;
    }
    // An existing entry keeps the spelling of its first write.
    m_values.insert_or_assign(name, value);
}

bool cPropertyBag::Contains(const std::string& name) const {
    return m_values.contains(name);
}
