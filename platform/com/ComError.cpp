/*
 * Builds the errors that objects throw: Standard looks up the fixed text of a number and hands it,
 * with the source, to the constructor, which stores all three.
 */
#include "platform/com/ComError.h"

#include <utility>

namespace {

const char* standardDescription(int32_t number) {
    switch (number) {
    case ceInvalidCall:
        return "Invalid procedure call or argument";
    case ceOverflow:
        return "Overflow";
    case ceOutOfMemory:
        return "Out of memory";
    case ceTypeMismatch:
        return "Type mismatch";
    case ceObjectNotSet:
        return "Object variable or With block variable not set";
    case ceCannotCreateObject:
        return "Cannot create object";
    case ceWrongArguments:
        return "Wrong number of arguments or invalid property assignment";
    }
    // A number outside the list still gets a text, so the lookup has no failure case: 13 gives
    // "Type mismatch", 14 this one.
    return "Application-defined or object-defined error";
}

} // namespace

ComError::ComError(int32_t number, std::string source, std::string description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description)) {}

ComError ComError::Standard(int32_t number, std::string source) {
    return ComError(number, std::move(source), standardDescription(number));
}
