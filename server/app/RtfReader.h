#pragma once

#include <cstddef>

class QByteArray;
class QTextDocument;

// Reads the rich text the update information is written in into a QTextDocument: groups, paragraphs with
// their alignment, bold, italic, underline, strike-through, hidden text, font sizes, the font and colour
// tables, "\'hh" (Windows-1252) and "\uN" characters, skipped destinations and HYPERLINK fields (http,
// https and mailto only). Iterative, with every size bounded, so any input is safe to hand it.
class RtfReader {
public:
    struct Limits {
        size_t maxBytes = size_t{16} << 20;
        int maxDepth = 256;
        int maxWordLength = 32;
        int maxNumberDigits = 10;
        int maxFonts = 4096;
        int maxColours = 4096;
        int maxFields = 65536;
        int maxFieldInstruction = 4096;
    };

    // True when the data starts (after blanks and line ends) with "{\rtf".
    static bool looksLikeRtf(const QByteArray& data);
    // Replaces the document's contents. False, with the document emptied, when the data is not rich text,
    // is malformed (unbalanced groups, a "\bin" past the end) or breaks a limit.
    static bool read(const QByteArray& data, QTextDocument& document);
    static bool read(const QByteArray& data, QTextDocument& document, const Limits& limits);
};
