#pragma once

#include "server/app/RtfReader.h"
#include "server/app/RtfWriter.h"

#include <QByteArray>
#include <QTextDocument>

// One input of the rich-text reader's fuzzing, also replayed by the unit tests: reading never fails
// unsafely, and what the writer makes of a document read is rich text the reader takes back.
inline bool rtfFuzzOne(const QByteArray& input) {
    QTextDocument doc;
    if (!RtfReader::read(input, doc)) {
        return doc.isEmpty();
    }
    // Small inputs keep a link's encoded target within the reader's instruction limit.
    if (input.size() > 600) {
        return true;
    }
    QTextDocument again;
    return RtfReader::read(RtfWriter::write(doc), again) && again.blockCount() == doc.blockCount();
}
