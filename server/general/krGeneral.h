#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

// Message levels of the trace.
constexpr int32_t dbmDefault = -1; // filtered as dbmNormal
constexpr int32_t dbmNormal = 5;
constexpr int32_t dbmVerbose = 10;

// Indent actions of a trace line.
constexpr int32_t krNoIndent = 0;
constexpr int32_t krIndent = 1;      // after the line
constexpr int32_t krOutdent = 2;     // before the line, never below 0
constexpr int32_t krResetIndent = 3; // to 0 before the line

void DebugLog(const std::string& text, int32_t level = dbmDefault, int32_t indentAction = krNoIndent);
// Whether DebugLog writes lines of the level now: for trace text that is costly to build.
bool DebugLogEnabled(int32_t level = dbmDefault);
void InitialiseDebugLevel();
// Keeps freed heap memory for reuse rather than handing it back to the system after each large reply: giving
// it back (and taking it again for the next reply) costs more than building a 100-item log section.
void KeepFreedHeap();

std::string ReportProblem(const std::string& what, const std::string& description, bool bSilent);
std::string ReportError(const std::string& what, int32_t errNumber, bool bSilent);

// Reserves a new empty file in the folder (a private temporary folder when empty) whose name ends in "." and
// the extension, and returns its path; "" on failure.
std::string GetTempFile(const std::string& folder, const std::string& extension);
// adoptReplacedFile (platform/utility/ReplacedFile.h), with the owner or group the new file could not keep
// traced. False when the mode could not be set.
bool AdoptReplacedFile(const std::string& temp, const std::string& path);
// True for a file name that GetTempFile makes with that extension (letter case of the extension ignored).
bool IsTempFileName(const std::string& fileName, const std::string& extension);

std::string GetParameterValue(std::string text, std::string name, const std::string& separator = "=",
                              bool bPostProcess = true, const std::string& delimiter = " ");
// As GetParameterValue, but the delimiter put in front of text and name stays on the caller's strings.
std::string ExtractParameterValue(std::string& text, std::string& name, const std::string& separator = "=",
                                  bool bPostProcess = true, const std::string& delimiter = " ");

void CopyStringToBytes(std::span<uint8_t> bytes, const std::string& text);
void GetProcessMemory(int32_t& workingSet, int32_t& pagefileUsage);
void CloseFind(int32_t& handle);

// The error being handled, for ReportError's fallback description; set where an error is caught.
struct ErrorInfo {
    int32_t Number = 0;
    std::string Description;
    std::string Source;
};
ErrorInfo& Err();

// Writes "Start <name>" now and, unless exit() was called, "End <name>" when it goes out of scope.
class RoutineTrace {
public:
    explicit RoutineTrace(std::string name);
    ~RoutineTrace();
    RoutineTrace(const RoutineTrace&) = delete;
    RoutineTrace& operator=(const RoutineTrace&) = delete;
    // Writes "Exit <name> (<reason>)"; later calls and the End line are dropped.
    void exit(const std::string& reason);
    // The same with a line of the caller's own wording, for the few routines whose Exit text differs.
    void exitLine(const std::string& line);

private:
    std::string m_name;
    bool m_closed = false;
};

// Runs f; an error it raises is traced and ends there, since nothing may escape into the event loop.
template <class F>
bool guardedCall(const std::string& where, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        DebugLog("Error in " + where + ": " + e.what(), dbmNormal, krNoIndent);
    } catch (...) {
        DebugLog("Error in " + where, dbmNormal, krNoIndent);
    }
    return false;
}

// Trace state of the process, for tests.
int32_t traceIndent();
void resetTraceState();
