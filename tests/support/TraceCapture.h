#pragma once

#include "platform/utility/cApplication.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

// Traces at the given level into a folder of its own while it lives. The level and folder that were set
// before come back when it goes, also when the traced body throws, and each end starts a fresh trace state
// (no indent, the debug path not yet read).
class TraceCapture {
public:
    explicit TraceCapture(int32_t level = -1)
        : m_savedLevel(GeneralUtility.DebugLevel.load()), m_savedPath(cGeneralUtility::LogPath) {
        cGeneralUtility::LogPath = Folder();
        GeneralUtility.DebugLevel = level;
        resetTraceState();
    }
    ~TraceCapture() {
        GeneralUtility.DebugLevel = m_savedLevel;
        cGeneralUtility::LogPath = m_savedPath;
        resetTraceState();
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Ends with "/", as the trace folder does.
    std::string Folder() const { return m_folder.path() + "/"; }
    std::string File() const { return FileIn(Folder()); }
    // Today's trace file of this program in a folder that ends with "/".
    static std::string FileIn(const std::string& folder) {
        char day[16];
        const time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        return folder + App().EXEName + "." + day + ".log";
    }
    // Everything traced into the folder so far.
    std::string Text() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
            all += readFileBytes(entry.path().string());
        }
        return all;
    }

private:
    TempFolder m_folder;
    int32_t m_savedLevel;
    std::string m_savedPath;
};

// Everything traced while f runs, at the most detailed level.
template <class F> std::string traceOf(F&& f) {
    TraceCapture capture;
    f();
    return capture.Text();
}
