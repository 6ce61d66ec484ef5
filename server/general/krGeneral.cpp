/*
 * Supplies the server's tracing, problem reports, temporary files, parameter reading and a few
 * process helpers. A trace line passes the level filter, takes the calling thread's indent and is
 * appended to a file per day, in a folder shared by all threads. The indent belongs to the thread,
 * so a line that indents needs its outdenting partner on the same thread, which RoutineTrace ties
 * to a scope. Problem reports end in the same trace, and ReportError can take its wording from the
 * thread's Err() record.
 */
#include "server/general/krGeneral.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/ReplacedFile.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "platform/utility/cSystemInfoUtility.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Each thread indents its own routines: work running off the event loop's thread traces beside it.
thread_local int32_t g_traceIndent = 0;
// The first trace of the process may come from any thread, and several at once: the setting is read, and
// the trace folder written, by one of them under the lock. Once it is read the folder no longer changes, so
// later traces read it without the lock.
std::mutex g_debugPathMutex;
// Stored with release after LogPath is written and loaded with acquire, so a thread that sees true
// also sees the finished folder string.
std::atomic<bool> g_debugPathRead{false};

const char* const kKorrinKey = "SOFTWARE\\Korrin";

// The caller appends the file name directly, so the setting and the fallback both get a closing
// slash; a LogPath filled in elsewhere is used as it stands.
std::string traceFolder() {
    std::string folder;
    if (g_debugPathRead.load(std::memory_order_acquire)) {
        folder = cGeneralUtility::LogPath;
    } else {
        const std::lock_guard lock(g_debugPathMutex);
        folder = cGeneralUtility::LogPath;
        // A LogPath already filled in wins over the setting. The flag is tested again because
        // another thread may have done the reading while this one waited; relaxed is enough under
        // the mutex.
        if (folder.empty() && !g_debugPathRead.load(std::memory_order_relaxed)) {
            std::string path = RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, kKorrinKey, "DebugPath", "");
            if (!path.empty()) {
                if (path.back() != '/') {
                    path += '/';
                }
                cGeneralUtility::LogPath = path;
                folder = path;
            }
            // Set even when the setting is empty, or the registry would be read again for each
            // trace line.
            g_debugPathRead.store(true, std::memory_order_release);
        }
    }
    // Never the file-system root: without a setting the program's own log folder takes the trace.
    if (folder.empty()) {
        folder = LinuxFolders::logFolder() + "/";
    }
    return folder;
}

// Texts of the Visual Basic runtime errors. An unlisted number gives an empty string, which is
// ReportError's cue to try Err().
std::string standardErrorText(int32_t number) {
    struct Entry {
        int32_t number;
        const char* text;
    };
    // The count must match the list: more entries than 30 do not compile, and a larger count adds
    // entries with number 0 and a null text.
    static constexpr std::array<Entry, 30> kTexts = {{
        {3, "Return without GoSub"}, {5, "Invalid procedure call or argument"}, {6, "Overflow"},
        {7, "Out of memory"}, {9, "Subscript out of range"}, {11, "Division by zero"}, {13, "Type mismatch"},
        {28, "Out of stack space"}, {48, "Error in loading DLL"}, {51, "Internal error"},
        {52, "Bad file name or number"}, {53, "File not found"}, {54, "Bad file mode"}, {55, "File already open"},
        {57, "Device I/O error"}, {58, "File already exists"}, {61, "Disk full"}, {62, "Input past end of file"},
        {67, "Too many files"}, {68, "Device unavailable"}, {70, "Permission denied"}, {71, "Disk not ready"},
        {74, "Can't rename with different drive"}, {75, "Path/File access error"}, {76, "Path not found"},
        {91, "Object variable or With block variable not set"}, {92, "For loop not initialized"},
        {93, "Invalid pattern string"}, {94, "Invalid use of Null"}, {429, "ActiveX component can't create object"},
    }};
    for (const auto& e : kTexts) {
        if (e.number == number) {
            return e.text;
        }
    }
    return {};
}

// Text and name are references that the parser may change, so the callers decide whose strings
// they are. Without bPostProcess the raw value is returned and unquote has no effect.
std::string readParameter(std::string& text, std::string& name, const std::string& separator, bool bPostProcess,
                          const std::string& delimiter, bool unquote) {
    const std::string value = cGeneralUtility::readParameter(text, name, separator, delimiter);
    if (!bPostProcess) {
        return value;
    }
    return unquote ? GeneralUtility.Unquote(value) : GeneralUtility.ProcessValue(value);
}

} // namespace

// Applies to glibc's heap: up to 32 MB may lie free at its top before it is trimmed. Setting this
// also ends glibc's automatic adjusting of its trim and mmap thresholds.
void KeepFreedHeap() {
    ::mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

// Level 0 silences the trace and -1 lets each line through. At 5, a default line (-1, taken as 5)
// is written and a verbose one (10) is not.
bool DebugLogEnabled(int32_t level) {
    const int32_t processLevel = GeneralUtility.DebugLevel.load();
    if (processLevel == 0) {
        return false;
    }
    return processLevel == -1 || (level == -1 ? dbmNormal : level) <= processLevel;
}

void DebugLog(const std::string& text, int32_t level, int32_t indentAction) {
    if (!DebugLogEnabled(level)) {
        return;
    }
    const int32_t processLevel = GeneralUtility.DebugLevel.load();
    // Outdenting comes before the line so that End stands under its Start: a Start written at 1
    // leaves the indent at 2, and End brings it back to 1 first.
    if (indentAction == krOutdent) {
        g_traceIndent = g_traceIndent > 0 ? g_traceIndent - 1 : 0;
    } else if (indentAction == krResetIndent) {
        g_traceIndent = 0;
    }

    // One reading of the clock serves both the stamp and the file name, so a line near midnight
    // lands in the file of its own day.
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);

    std::string line = stamp;
    tyVersionInfo version;
    // The memory columns need a level of 10 or more; -1 writes all lines but without them.
    if (processLevel >= 10 && SystemInfoUtility.GetVersionInfo(version) && version.PlatformId == 2) {
        int32_t workingSet = 0;
        int32_t pagefile = 0;
        GetProcessMemory(workingSet, pagefile);
        line += ' ' + GeneralUtility.PadText(std::to_string(workingSet), 10, " ");
        line += ' ' + GeneralUtility.PadText(std::to_string(pagefile), 10, " ");
    }
    line.append(static_cast<size_t>(g_traceIndent) * 4, ' ');
    line += ' ';
    line += text;
    line += "\r\n";

    // Opening the file for each line makes the change of day need no step of its own, and O_APPEND
    // puts each write at the end when several threads trace at once.
    const std::string path = traceFolder() + App().EXEName + "." + day + ".log";
    // A trace line that cannot be written is lost; the caller never hears of it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }

    // Done after the line, so Start itself stays at the outer level, and also when the file could
    // not be opened, so the later outdent still has its partner.
    if (indentAction == krIndent) {
        ++g_traceIndent;
    }
}

// App is set before the early return, so it is there even when a level was already chosen. The
// command line comes before the DebugMode setting.
void InitialiseDebugLevel() {
    GeneralUtility.App = &App();
    if (GeneralUtility.DebugLevel.load() != 0) {
        return;
    }
    const std::string commandLine = App().Command;
    if (AnsiText::findNoCase(commandLine, "/DEBUG") == std::string::npos) {
        GeneralUtility.DebugLevel = RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKorrinKey, "DebugMode", 0);
        return;
    }
    // Both sides are in capitals, so "/debug=medium" yields MEDIUM and level 5. A switch with no
    // value or an unlisted one, "/DEBUG=7" included, keeps the 10 below.
    const std::string value =
        AnsiText::upper(GetParameterValue(AnsiText::upper(AnsiText::trim(commandLine)), "/DEBUG", "=", false, " "));
    int32_t level = 10;
    if (value == "MAX") {
        level = 10;
    } else if (value == "NORMAL" || value == "MEDIUM") {
        level = 5;
    } else if (value == "NONE" || value == "OFF") {
        level = 0;
    }
    GeneralUtility.DebugLevel = level;
}

// bSilent leaves out only the message box; the trace line and the returned text are the same
// either way. A blank description drops the second half of the sentence.
std::string ReportProblem(const std::string& what, const std::string& description, bool bSilent) {
    const std::string desc = AnsiText::trim(description);
    std::string message = "There was a problem " + AnsiText::trim(what);
    if (!desc.empty()) {
        message += " and the error's description was reported as : \n\n\"" + desc + "\"";
    }
    if (!bSilent) {
        MsgBox(message, MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly, App().Title);
    }
    DebugLog(message, dbmNormal, krNoIndent);
    return message;
}

std::string ReportError(const std::string& what, int32_t errNumber, bool bSilent) {
    std::string description;
    if (errNumber != 0) {
        description = AnsiText::trim(standardErrorText(errNumber));
        // Err() may still hold an earlier error, so its text is used only when the numbers agree;
        // otherwise the report goes out without a description.
        if (description.empty() && Err().Number == errNumber) {
            description = Err().Description + " (" + std::to_string(errNumber) + ")";
        }
    }
    return ReportProblem(what, description, bSilent);
}

namespace {

// The program's mark at the start of its temporary names: the first three letters of its title.
std::string tempPrefix() {
    // Spaces are skipped and a short title gives a short prefix: "My App" becomes MYA. GetTempFile
    // and IsTempFileName both rely on it, so a changed title makes older names unrecognised.
    std::string prefix;
    for (char c : AnsiText::upper(App().Title)) {
        if (c != ' ' && prefix.size() < 3) {
            prefix += c;
        }
    }
    return prefix;
}

} // namespace

bool IsTempFileName(const std::string& fileName, const std::string& extension) {
    const std::string prefix = tempPrefix();
    const std::string suffix = extension.empty() ? std::string() : "." + extension;
    // The length is tested first, since substr would throw on a name shorter than the suffix. With
    // prefix MYA and extension "wav", MYAaB3x9Z.wav fits: 3 + 6 + 4 characters.
    if (fileName.size() != prefix.size() + 6 + suffix.size() ||
        fileName.compare(0, prefix.size(), prefix) != 0 ||
        AnsiText::upper(fileName.substr(fileName.size() - suffix.size())) != AnsiText::upper(suffix)) {
        return false;
    }
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
        const char c = fileName[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The file stays behind, closed and empty, and the caller has to remove it. Each way out writes
// the End line, or the thread's indent would stay one step too deep.
std::string GetTempFile(const std::string& folder, const std::string& extension) {
    DebugLog("Start GetTempFile", dbmNormal, krIndent);
    std::string where = folder;
    if (where.empty()) {
        where = LinuxFolders::privateTempFolder();
        if (where.empty()) {
            // An errno of 0 is shown as EACCES, so the box does not report error 0.
            MsgBox("Error getting a temporary file name :" + std::to_string(errno ? errno : EACCES),
                   MsgBoxStyle::vbCritical, App().Title);
            DebugLog("End GetTempFile", dbmNormal, krOutdent);
            return {};
        }
    }
    // "/tmp//" becomes "/tmp", while a lone "/" is kept.
    while (!where.empty() && where.size() > 1 && where.back() == '/') {
        where.pop_back();
    }
    const std::string prefix = tempPrefix();
    const std::string suffix = extension.empty() ? std::string() : "." + extension;
    // mkstemps creates the file with O_EXCL, so the name is ours alone from the moment it is returned.
    std::string templ = where + "/" + prefix + "XXXXXX" + suffix;
    // mkstemps writes the chosen characters into its argument, so it needs a writable,
    // zero-terminated copy. The suffix length, 4 for ".wav", tells it where the XXXXXX ends.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        DebugLog("End GetTempFile", dbmNormal, krOutdent);
        return {};
    }
    ::close(fd);
    DebugLog("End GetTempFile", dbmNormal, krOutdent);
    return std::string(buffer.data());
}

// Takes text and name by value, so the caller's strings stay unchanged whatever the parser does to
// them.
std::string GetParameterValue(std::string text, std::string name, const std::string& separator, bool bPostProcess,
                              const std::string& delimiter) {
    return readParameter(text, name, separator, bPostProcess, delimiter, false);
}

// Works on the caller's own strings, and post-processing here means Unquote instead of
// ProcessValue.
std::string ExtractParameterValue(std::string& text, std::string& name, const std::string& separator,
                                  bool bPostProcess, const std::string& delimiter) {
    return readParameter(text, name, separator, bPostProcess, delimiter, true);
}

// Fills a fixed field: "ABC" in 5 bytes is followed by two zeros, in 2 bytes it is cut to "AB".
// Text that fills the field leaves no closing zero.
void CopyStringToBytes(std::span<uint8_t> bytes, const std::string& text) {
    const std::string ansi = AnsiText::fromUtf8(text);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = i < ansi.size() ? static_cast<uint8_t>(ansi[i]) : 0;
    }
}

void GetProcessMemory(int32_t& workingSet, int32_t& pagefileUsage) {
    workingSet = 0;
    pagefileUsage = 0;
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0, shared = 0, textPages = 0, lib = 0, data = 0;
    // The values are page counts in a fixed order; the unused ones are read only to reach the
    // sixth, data. If reading fails, both results stay 0.
    if (!(statm >> size >> resident >> shared >> textPages >> lib >> data)) {
        return;
    }
    const long long page = ::sysconf(_SC_PAGESIZE);
    // Holds large sizes at the int32_t maximum: 600000 pages of 4096 bytes are 2457600000 and come
    // out as 2147483647, not as a negative number.
    const auto clamp = [](long long v) {
        return static_cast<int32_t>(v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : v);
    };
    workingSet = clamp(resident * page);
    // Private data and stack: what the process has committed for itself.
    pagefileUsage = clamp(data * page);
}

// Zeroing the caller's variable keeps it from naming a search that has ended.
void CloseFind(int32_t& handle) {
    FileUtility.FindClose(handle);
    handle = 0;
}

// One record per thread: an error noted on a worker thread is not seen by ReportError on another.
// It keeps its contents until someone overwrites them.
ErrorInfo& Err() {
    static thread_local ErrorInfo info;
    return info;
}

RoutineTrace::RoutineTrace(std::string name) : m_name(std::move(name)) {
    DebugLog("Start " + m_name, dbmNormal, krIndent);
}

// Runs during exception unwinding too, so the indent is restored when a routine is left by a
// throw.
RoutineTrace::~RoutineTrace() {
    if (!m_closed) {
        DebugLog("End " + m_name, dbmNormal, krOutdent);
    }
}

void RoutineTrace::exit(const std::string& reason) {
    if (!m_closed) {
        // Marked before tracing, so a second exit or the destructor cannot outdent again.
        m_closed = true;
        DebugLog("Exit " + m_name + " (" + reason + ")", dbmNormal, krOutdent);
    }
}

void RoutineTrace::exitLine(const std::string& line) {
    if (!m_closed) {
        m_closed = true;
        DebugLog(line, dbmNormal, krOutdent);
    }
}

int32_t traceIndent() {
    return g_traceIndent;
}

// Resets the indent of the calling thread only. LogPath is left alone, so the setting is read
// again only if LogPath is empty at the next trace.
void resetTraceState() {
    g_traceIndent = 0;
    const std::lock_guard lock(g_debugPathMutex);
    g_debugPathRead.store(false, std::memory_order_release);
}

// An owner or group problem is only traced; the result speaks for the mode alone.
bool AdoptReplacedFile(const std::string& temp, const std::string& path) {
    std::string ownerProblem;
    const bool moded = adoptReplacedFile(temp, path, ownerProblem);
    if (!ownerProblem.empty()) {
        DebugLog("Other accounts may lose their access: " + ownerProblem, dbmNormal, krNoIndent);
    }
    return moded;
}
