#pragma once

#include <string>

// Where the programs keep their own files on Linux (docs/linux.md). Each folder is created on first use.
namespace LinuxFolders {

// $TAVONA_DATA_DIR, else $XDG_DATA_HOME/tavona, else ~/.local/share/tavona.
std::string dataFolder();
// dataFolder() + "/logs".
std::string logFolder();
// A folder only this user can enter: $TMPDIR (or /tmp) + "/tavona-<uid>", mode 0700; "" when it cannot be
// made safely (it exists and is not ours, or is a link).
std::string privateTempFolder();

} // namespace LinuxFolders
