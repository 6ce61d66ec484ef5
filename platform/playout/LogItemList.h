#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class LogItem;

// A list of log items for one answer; an entry may hold nothing. Count and index are 16-bit.
class LogItemList {
public:
    // Throws PlayoutError (perOutOfRange) when the list already holds 32767 entries.
    void Add(std::shared_ptr<LogItem> item);
    int16_t Count() const { return static_cast<int16_t>(m_items.size()); }
    // Index from 1; nothing outside 1..Count.
    std::shared_ptr<LogItem> Item(int16_t index) const;

private:
    std::vector<std::shared_ptr<LogItem>> m_items;
};
