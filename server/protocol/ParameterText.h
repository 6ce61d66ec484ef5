#pragma once

#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <string>

// The text of request and reply parameters, read and written the same way by every request group.

// The value of the named parameter in a request's params text; postProcess unescapes it.
std::string paramValue(const std::string& params, const char* name, bool postProcess = true);
// Set when the numeric value at the start of the parameter's text is exactly 1.
bool paramFlag(const std::string& params, const char* name);
// A log-item reference parameter; false when its text is not a date.
bool paramReference(const std::string& params, const char* name, Date& reference);

// The list with key="value" appended, the value quoted as the line carries it.
std::string addQuoted(const std::string& list, const std::string& key, const std::string& value);
// "1" or "0".
std::string flagText(bool value);

// Numbers from a client are decimal: "0x..." is never read as hexadecimal.
// The audio requests' reading: the numeric value at the start of the text, rounded to a whole number with
// halves to the even neighbour; 0 for an empty text, words, or a value beyond 32 bits.
int32_t leadingWholeNumber(const std::string& text);
// A whole 32-bit number, the whole text (blanks around it allowed); false for anything else.
bool wholeNumber(const std::string& text, int32_t& value);
// The log requests' reading: the decimal number at the start of the text (blanks before it skipped), as it
// is; 0 when there is none, infinite beyond the range of a double.
double leadingDecimal(const std::string& text);
// Whole number, halves to the even neighbour.
double roundHalfEven(double value);

// The text with the value of every "password" item, at any depth of nesting, replaced by asterisks: what the
// trace shows of received text and of parameters.
std::string maskPasswords(const std::string& text);
