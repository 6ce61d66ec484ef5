#pragma once

#include "platform/com/Variant.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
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
        } else {
            // A kind of value added to Variant must be added here too, or it would be stored as Empty.
            assert(value.IsEmpty());
        }
    }

    Variant ToVariant() const {
        return std::visit(
            [](const auto& v) -> Variant {
                using Held = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<Held, std::monostate>) {
                    return Variant();
                } else if constexpr (std::is_same_v<Held, std::unique_ptr<std::string>>) {
                    return Variant(*v);
                } else {
                    return Variant(v);
                }
            },
            m_value);
    }

    // Whether ending the value may release an object.
    bool HoldsObject() const { return std::holds_alternative<ComPtr<IUnknown>>(m_value); }

    // A copy of the same kind and value; a string is copied once.
    NodeValue Clone() const {
        NodeValue copy;
        std::visit(
            [&copy](const auto& v) {
                using Held = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<Held, std::unique_ptr<std::string>>) {
                    copy.m_value.emplace<Held>(std::make_unique<std::string>(*v));
                } else {
                    copy.m_value.emplace<Held>(v);
                }
            },
            m_value);
        return copy;
    }

private:
    std::variant<std::monostate, NullValue, bool, int16_t, int32_t, double, std::unique_ptr<std::string>,
                 ComPtr<IUnknown>>
        m_value;
};
static_assert(sizeof(NodeValue) == 16);

} // namespace krCollections
