#pragma once

#include "collections/krCollections.h"
#include "platform/com/ComObject.h"

#include <vector>

namespace krCollections {

class clsStack : public ComObject<_clsStack> {
public:
    int32_t StackSize() override { return static_cast<int32_t>(m_slots.size()); }
    void LetStackSize(int32_t size) override;
    void Push(const Variant& vData) override;
    Variant Pop() override;

private:
    // A slot keeps its value after Pop until a Push overwrites it or a resize drops it.
    std::vector<Variant> m_slots = std::vector<Variant>(10);
    // Held items, and the index of the next free slot.
    int32_t m_top = 0;
};

} // namespace krCollections
