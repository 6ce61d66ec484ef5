#pragma once

#include <string>

// Gives a finished temporary file, just before it is renamed over path, what the file it replaces had, so
// that other accounts keep the access they had: its owner and group where the system lets this process
// give them (as root, or a group this process belongs to), and its mode; when there is no such file, 0666
// less the process's umask, as a file created under that name would get. False when the mode could not be
// set. ownerProblem is empty, or says which owner or group the new file could not keep, and why.
bool adoptReplacedFile(const std::string& temp, const std::string& path, std::string& ownerProblem);
