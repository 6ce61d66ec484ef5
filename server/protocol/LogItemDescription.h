#pragma once

#include <memory>
#include <string>

class LogItem;

// One line naming a log item for the event history: its day in the open station database, start time, title
// and reference; "Unknown Log Item" for none.
std::string LogItemDescription(const std::shared_ptr<LogItem>& item);
