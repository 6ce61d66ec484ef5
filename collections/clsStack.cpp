/*
 * Keeps values in last-in, first-out order in a bounded row of slots. m_top alone decides what is
 * held: Push fills the slot at m_top and then raises it, Pop lowers it and copies that slot out,
 * and a resize leaves it unchanged.
 */
#include "collections/clsStack.h"

#include "platform/com/ComError.h"

#include <iterator>
#include <limits>
#include <new>
#include <utility>

namespace krCollections {

void clsStack::LetStackSize(int32_t size) {
    static constexpr const char* source = "clsStack.StackSize(Let)";
    if (size < 1 || size == std::numeric_limits<int32_t>::max() || size < m_top) {
        throw ComError(seStackSizeInvalid, source, "The Stack size is invalid");
    }
    // Dropped values end after the resize: their end may run host code that releases this stack.
    std::vector<Variant> dropped;
    try {
        // The size is at least m_top here, so no held item is dropped: going from 10 to 4 with 3
        // held drops slots 4 to 9.
        if (static_cast<size_t>(size) < m_slots.size()) {
            dropped.assign(std::make_move_iterator(m_slots.begin() + size),
                           std::make_move_iterator(m_slots.end()));
        }
        m_slots.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        throw ComError::Standard(ceOutOfMemory, source);
    } catch (const std::length_error&) {
        throw ComError::Standard(ceOutOfMemory, source);
    }
}

void clsStack::Push(const Variant& vData) {
    if (static_cast<size_t>(m_top) >= m_slots.size()) {
        throw ComError(seStackFull, "clsStack.Push", "The Stack is full");
    }
    // Lives until m_top is raised, so host code run by its end finds the push complete.
    Variant overwritten = std::exchange(m_slots[static_cast<size_t>(m_top)], vData);
    ++m_top;
}

Variant clsStack::Pop() {
    if (m_top == 0) {
        throw ComError(seNothingToPop, "clsStack.Pop", "The Stack is Empty");
    }
    --m_top;
    return m_slots[static_cast<size_t>(m_top)];
}

} // namespace krCollections
