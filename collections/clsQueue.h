#pragma once

#include "collections/krCollections.h"
#include "platform/com/ComObject.h"

#include <vector>

namespace krCollections {

class clsQueue : public ComObject<_clsQueue> {
public:
    int32_t QueueSize() override { return static_cast<int32_t>(m_slots.size()); }
    void LetQueueSize(int32_t size) override;
    void Push(const Variant& vData) override;
    Variant Pop() override;
    bool IsEmpty() override { return m_count == 0; }
    int32_t ItemCount() override { return m_count; }

private:
    int32_t nextPosition(int32_t position) const;

    // A ring buffer; a slot keeps its value after Pop until a Push overwrites it or a resize drops it.
    std::vector<Variant> m_slots = std::vector<Variant>(10);
    int32_t m_write = 0;
    int32_t m_read = 0;
    int32_t m_count = 0;
};

} // namespace krCollections
