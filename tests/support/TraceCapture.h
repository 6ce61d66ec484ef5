#pragma once

#include "TempFolder.h"
#include "cGeneralUtility.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Everything traced while f runs, at the most detailed level, from trace files of its own.
template <class F> std::string traceOf(F&& f) {
    TempFolder traces;
    const auto savedPath = cGeneralUtility::LogPath;
    cGeneralUtility::LogPath = traces.path() + "/";
    GeneralUtility.DebugLevel = -1;
    f();
    GeneralUtility.DebugLevel = 0;
    cGeneralUtility::LogPath = savedPath;
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(traces.path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}
