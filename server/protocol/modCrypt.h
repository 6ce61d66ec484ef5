#pragma once

#include <string>

// MD5 (RFC 1321) of the string's bytes as stored (ANSI, one byte per character),
// as 32 lower-case hex digits.
std::string MD5Hex(const std::string& text);
