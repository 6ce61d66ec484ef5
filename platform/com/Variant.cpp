/*
 * Reads a Variant's kind and object from its m_value.
 */
#include "platform/com/Variant.h"

VarType Variant::Type() const {
    // Same order as the alternatives of m_value: index 2, bool, gives Boolean (11).
    static constexpr VarType kinds[] = {VarType::Empty, VarType::Null,   VarType::Boolean, VarType::Integer,
                                        VarType::Long,  VarType::Double, VarType::String,  VarType::Object};
    return kinds[m_value.index()];
}

ComPtr<IUnknown> Variant::Object() const {
    const auto* object = std::get_if<ComPtr<IUnknown>>(&m_value);
    return object ? *object : ComPtr<IUnknown>();
}
