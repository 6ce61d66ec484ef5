#pragma once

#include "platform/utility/tyDateTime.h"

#include <cstdint>

// What changed in the log, handed to StationDatabase::Notify.
struct LogChangeNotice {
    Date HourStart = 0.0;
    int16_t Flag1 = 0;
    tyDateTime LogTime;
    int16_t Flag2 = 0;
};
