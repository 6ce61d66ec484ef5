#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace krCollections {

// A node's value in 16 bytes, where a Variant takes 40: a string is held apart, so that a node with its links
// fits the 64 bytes of memory a standard list's node of a Variant takes, and a walk touches a third less.
// As in a Variant, a plain value is a copy and an object is held by reference (also Nothing).
class NodeValue {
public:
    NodeValue() = default;
    explicit NodeValue(const Variant& value) {
        // The likely kinds first: each test is one look at the Variant's kind.
        if (const auto* v = value.Get<int32_t>()) {
            m_value.emplace<int32_t>(*v);
        } else if (const auto* v = value.Get<double>()) {
            m_value.emplace<double>(*v);
        } else if (const auto* v = value.Get<std::string>()) {
            m_value.emplace<std::unique_ptr<std::string>>(std::make_unique<std::string>(*v));
        } else if (const auto* v = value.Get<int16_t>()) {
            m_value.emplace<int16_t>(*v);
        } else if (const auto* v = value.Get<bool>()) {
            m_value.emplace<bool>(*v);
        } else if (const auto* v = value.Get<ComPtr<IUnknown>>()) {
            m_value.emplace<ComPtr<IUnknown>>(*v);
        } else if (value.Get<NullValue>()) {
            m_value.emplace<NullValue>();
        }
    }

    Variant ToVariant() const {
        if (const auto* v = std::get_if<int32_t>(&m_value)) {
            return Variant(*v);
        }
        if (const auto* v = std::get_if<double>(&m_value)) {
            return Variant(*v);
        }
        if (const auto* v = std::get_if<std::unique_ptr<std::string>>(&m_value)) {
            return Variant(**v);
        }
        if (const auto* v = std::get_if<int16_t>(&m_value)) {
            return Variant(*v);
        }
        if (const auto* v = std::get_if<bool>(&m_value)) {
            return Variant(*v);
        }
        if (const auto* v = std::get_if<ComPtr<IUnknown>>(&m_value)) {
            return Variant(*v);
        }
        if (std::holds_alternative<NullValue>(m_value)) {
            return Variant(NullValue{});
        }
        return Variant();
    }

private:
    std::variant<std::monostate, NullValue, bool, int16_t, int32_t, double, std::unique_ptr<std::string>,
                 ComPtr<IUnknown>>
        m_value;
};
static_assert(sizeof(NodeValue) == 16);

} // namespace krCollections
