/*
 * Keeps values in first-in, first-out order in a bounded ring of slots. Push writes at m_write,
 * Pop reads at m_read, and both step on through nextPosition, which wraps to 0. The two positions
 * are equal both when the ring is empty and when it is full, so m_count tells these apart.
 */
#include "collections/clsQueue.h"

#include "platform/com/ComError.h"

#include <limits>
#include <new>
#include <utility>

namespace krCollections {

int32_t clsQueue::nextPosition(int32_t position) const {
    ++position;
    return static_cast<size_t>(position) >= m_slots.size() ? 0 : position;
}

void clsQueue::LetQueueSize(int32_t size) {
    static constexpr const char* source = "clsQueue.QueueSize(Let)";
    if (size < 1 || size == std::numeric_limits<int32_t>::max() || size < m_count) {
        throw ComError(qeQueueSizeInvalid, source, "The Queue size is invalid");
    }
    const auto newSize = static_cast<size_t>(size);
    // Replaced values end after the resize: their end may run host code that releases this queue.
    std::vector<Variant> old;
    try {
        // Equal positions with items held mean a full ring, which must be repacked, as must one
        // whose write position would lie outside the new size.
        const bool inPlace = m_write < size && (m_count == 0 || m_read < m_write);
        if (inPlace) {
            if (newSize < m_slots.size()) {
                old.assign(std::make_move_iterator(m_slots.begin() + size),
                           std::make_move_iterator(m_slots.end()));
            }
            m_slots.resize(newSize);
        } else {
            std::vector<Variant> packed(newSize);
            int32_t position = m_read;
            // Copies, so running out of memory midway leaves m_slots intact. With 4 slots, m_read
            // 3 and 2 items, slots 3 and 0 go to 0 and 1.
            for (int32_t i = 0; i < m_count; ++i) {
                packed[static_cast<size_t>(i)] = m_slots[static_cast<size_t>(position)];
                position = nextPosition(position);
            }
            old.swap(m_slots);
            m_slots.swap(packed);
            m_read = 0;
            m_write = m_count == size ? 0 : m_count;
        }
    } catch (const std::bad_alloc&) {
        throw ComError::Standard(ceOutOfMemory, source);
    } catch (const std::length_error&) {
        throw ComError::Standard(ceOutOfMemory, source);
    }
}

void clsQueue::Push(const Variant& vData) {
    if (static_cast<size_t>(m_count) == m_slots.size()) {
        throw ComError(qeQueueFull, "clsQueue.Push", "The Queue is full");
    }
    // The old value ends on return, once position and count are updated, as its end may run host
    // code.
    Variant overwritten = std::exchange(m_slots[static_cast<size_t>(m_write)], vData);
    m_write = nextPosition(m_write);
    ++m_count;
}

Variant clsQueue::Pop() {
    if (m_count == 0) {
        throw ComError(qeQueueEmpty, "clsQueue.Pop", "The Queue is Empty");
    }
    Variant value = m_slots[static_cast<size_t>(m_read)];
    m_read = nextPosition(m_read);
    --m_count;
    return value;
}

} // namespace krCollections
