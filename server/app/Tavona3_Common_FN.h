#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The program's registry root, under HKEY_LOCAL_MACHINE (and HKEY_CURRENT_USER for the per-user values).
inline const std::string ProgramRootKey = "Software\\Korrin\\Tavona v3\\Tools\\Voice Hubs\\Voice Hub";
// The product name of the program's version information; also the main window's caption.
inline const std::string ProductName = "Tavona v3 Voice Hub";
// The company and legal notice of the version information, as the splash and the About box show them.
inline const std::string CompanyName = "Korrin";
inline const std::string LegalCopyright = "Copyright \xC2\xA9 2026 Korrin. All rights reserved.";
inline const std::string HelpFileName = "tavona3r.chm";
// The program's folder without a trailing "/": the help, tip and tutorial files, the update information and
// the WMA profiles lie there.
std::string ProgramFolder();

// Shows the step in progress; an empty function sets no caption.
using StatusLabel = std::function<void(const std::string& caption)>;

// Connects the program to the playout system, creating the program-wide objects of PlayoutGlobals.h. True
// when every one of them exists; false means the caller must end the program (what was created stays for
// TerminateTavona). bInteractive false makes every step that would need a dialog fail instead.
bool InitialiseTavona(const StatusLabel& statusLabel, bool bInteractive, const std::string& strRegKey);
// A start that cannot go on says why: "<product> cannot start: " and why, then what to do; in a box with a
// display, on standard error (and in the trace) always. Nothing is said when a signal ended the start.
void ReportStartFailure(const std::string& why, const std::string& remedy);
// The history rows that InitialiseTavona left for the main window, whose list is not ready while it runs;
// taking them empties the queue.
std::vector<std::string> TakeStartUpHistory();
// Closes and releases whatever of the program-wide objects exists, in the reverse order of their creation.
void TerminateTavona();

// The screen-height step: false (after the critical message) below 590 pixels; between 590 and 699 asks the
// resolution question unless the user turned it off.
bool CheckScreenResolution(int32_t heightPixels, const std::string& strRegKey);
// The screen height in pixels that start-up checks; tests set their own (an empty function puts back the
// primary screen's).
void setScreenHeightSource(std::function<int32_t()> source);
// Asked between the steps of InitialiseTavona: true (a signal asked the program to end) ends the start-up
// with "Unload requested so finished". An empty function never stops it.
void setStopRequestSource(std::function<bool()> source);
