#pragma once

#include "platform/com/ComPtr.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

// Kinds of value a Variant holds, numbered as hosts know them.
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Double = 5,
    String = 8,
    Object = 9,
    Boolean = 11,
};

struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
};

// A value of any kind. Copying a Variant copies a plain value and shares an object (one more reference to
// the same object), which is what "stored by reference when an object, else as a copy" means here.
// An object Variant may hold no object ("Nothing"); it is still an object.
class Variant {
public:
    Variant() = default;
    Variant(NullValue v) : m_value(v) {}
    Variant(bool v) : m_value(v) {}
    Variant(int16_t v) : m_value(v) {}
    Variant(int32_t v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(std::string v) : m_value(std::move(v)) {}
    Variant(const char* v) : m_value(std::string(v)) {}
    Variant(ComPtr<IUnknown> v) : m_value(std::move(v)) {}
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<IUnknown, T>>>
    Variant(const ComPtr<T>& v) : m_value(ComPtr<IUnknown>(v.get())) {}

    VarType Type() const;
    bool IsEmpty() const { return m_value.index() == 0; }
    bool IsObject() const { return std::holds_alternative<ComPtr<IUnknown>>(m_value); }
    // The object held; empty when the value is not an object or is Nothing.
    ComPtr<IUnknown> Object() const;

    // The value when it is of type T, else nullptr.
    template <typename T> const T* Get() const { return std::get_if<T>(&m_value); }

    // Same kind and value; objects compare by the reference held.
    friend bool operator==(const Variant& a, const Variant& b) { return a.m_value == b.m_value; }

private:
    std::variant<std::monostate, NullValue, bool, int16_t, int32_t, double, std::string, ComPtr<IUnknown>>
        m_value;
};
