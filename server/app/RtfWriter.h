#pragma once

class QByteArray;
class QTextDocument;

// Writes a document as rich text in the subset RtfReader reads: paragraphs with their alignment, fonts,
// sizes, bold, italic, underline, strike-through, text and background colours and links, characters
// outside Windows-1252 as "\uN".
class RtfWriter {
public:
    static QByteArray write(const QTextDocument& document);
};
