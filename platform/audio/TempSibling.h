#pragma once

#include <string>

// Creates a new empty file beside path, named "<file name>.<6 characters>.part", and returns its path; ""
// when none can be made. Files are written under such names and renamed into place only when complete.
std::string makeTempSibling(const std::string& path);

// Gives a finished temporary file the mode of the file at path that it is about to replace, or, when there
// is none, 0666 less the process's umask, as a file created under that name would get.
void adoptReplacedMode(const std::string& temp, const std::string& path);

// True for a name that makeTempSibling makes: "<file name>.<6 characters>.part". final, when given, gets
// the file name it stood for.
bool isTempSiblingName(const std::string& fileName, std::string* final = nullptr);
