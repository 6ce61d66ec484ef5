#pragma once

#include <string>

// The settings of a station database (its "Settings" table) as the server hands them to its client.
class StationSettings {
public:
    // One quoted item per line: "<Item>=<Value>", in the order of the items' names.
    std::string SettingsText;
};
