/*
 * Keeps the list short enough for its 16-bit count and turns indexes from 1 into vector positions.
 */
#include "platform/playout/LogItemList.h"

#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutError.h"

void LogItemList::Add(std::shared_ptr<LogItem> item) {
    // 32767 is the largest int16_t; checking before the push keeps Count's cast from turning
    // negative.
    if (m_items.size() >= 32767) {
        throw PlayoutError(perOutOfRange, "LogItemList.Add", "The list cannot hold more than 32767 items");
    }
    m_items.push_back(std::move(item));
}

std::shared_ptr<LogItem> LogItemList::Item(int16_t index) const {
    if (index < 1 || index > Count()) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(index - 1)];
}
