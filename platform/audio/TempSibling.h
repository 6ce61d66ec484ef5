#pragma once

#include <string>

// Creates a new empty file beside path, named "<file name>.<6 characters>.part", and returns its path; ""
// when none can be made. Files are written under such names and renamed into place only when complete.
std::string makeTempSibling(const std::string& path);

// True for a name that makeTempSibling makes: "<file name>.<6 characters>.part". final, when given, gets
// the file name it stood for.
bool isTempSiblingName(const std::string& fileName, std::string* final = nullptr);
