/*
 * Turns a QTextDocument into rich text in one pass over its blocks and fragments. The body is
 * built first: a fragment becomes a braced run whose format words name fonts and colours by
 * number, and Tables hands out those numbers as the runs are written. The header lists the
 * finished tables, so it is made last and put in front of the body.
 */
#include "server/app/RtfWriter.h"

#include "platform/utility/AnsiText.h"

#include <QByteArray>
#include <QColor>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Keeps the first family only, so fallback families are dropped; a format that sets none gives an
// empty string.
QString familyOf(const QTextCharFormat& f) {
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

// Text in the one-byte form rich text carries: Windows-1252 where it can, "\uN?" otherwise.
void appendText(QByteArray& out, const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            // These three characters are rich text syntax, so a backslash in front makes them
            // plain text.
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += "\\line ";
        } else if (c == 0x00A0) {
            out += "\\~";
        } else if (c < 0x20 || c == QChar::ObjectReplacementCharacter) {
            // Other control characters and the placeholder of an embedded object have no text form
            // and are dropped; tab was handled above.
            continue;
        } else if (c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            const std::string ansi =
                ch.isSurrogate() ? std::string("?") : AnsiText::fromUtf8(QString(ch).toStdString());
            // A real question mark was already written by the branch for plain ASCII, so "?" here
            // can only mean that there is no Windows-1252 form.
            if (ansi.size() == 1 && ansi[0] != '?') {
                out += QByteArray("\\'") +
                       QByteArray::number(static_cast<unsigned char>(ansi[0]), 16).rightJustified(2, '0');
            } else {
                out += "\\u" + QByteArray::number(static_cast<int16_t>(c)) + "?";
            }
        }
    }
}

class Tables {
public:
    int font(const QString& family) { return indexOf(m_fonts, family); }
    // 0 is the automatic colour; the table's entries start at 1.
    int colour(const QColor& c) { return indexOf(m_colours, c.name()) + 1; }

    // Call it only after the last run is written, since a font or colour added later would be
    // missing from the tables.
    QByteArray header() const {
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl";
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(static_cast<qulonglong>(i)) + " ";
            QString name = m_fonts[i];
            // A semicolon ends a font table entry, so one inside the name would cut it short.
            name.remove(';');
            appendText(out, name);
            out += ";}";
        }
        // The lone semicolon is the empty entry 0, which is why colour() adds 1: the first colour
        // stored is written as "\cf1".
        out += "}{\\colortbl ;";
        for (const QString& name : m_colours) {
            const QColor c(name);
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                   "\\blue" + QByteArray::number(c.blue()) + ";";
        }
        out += "}\n";
        return out;
    }

private:
    // Returns the place of an equal value or appends it. Entries are not moved or removed, so
    // numbers already written into the body stay valid.
    static int indexOf(std::vector<QString>& list, const QString& value) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == value) {
                return static_cast<int>(i);
            }
        }
        list.push_back(value);
        return static_cast<int>(list.size()) - 1;
    }

    std::vector<QString> m_fonts;
    std::vector<QString> m_colours;
};

QByteArray formatWords(const QTextCharFormat& f, Tables& tables) {
    QByteArray out;
    // Text without a family of its own keeps the reader's default.
    if (const QString family = familyOf(f); !family.isEmpty()) {
        out += "\\f" + QByteArray::number(tables.font(family));
    }
    const double points = f.fontPointSize();
    if (points > 0) {
        // "\fs" counts half points: 10.5 points become "\fs21".
        out += "\\fs" + QByteArray::number(static_cast<int>(std::lround(points * 2)));
    }
    // Only two weights survive: anything lighter than Bold, DemiBold included, is written as
    // normal text.
    if (f.fontWeight() >= QFont::Bold) {
        out += "\\b";
    }
    if (f.fontItalic()) {
        out += "\\i";
    }
    if (f.fontUnderline()) {
        out += "\\ul";
    }
    if (f.fontStrikeOut()) {
        out += "\\strike";
    }
    if (f.foreground().style() != Qt::NoBrush) {
        out += "\\cf" + QByteArray::number(tables.colour(f.foreground().color()));
    }
    if (f.background().style() != Qt::NoBrush) {
        out += "\\highlight" + QByteArray::number(tables.colour(f.background().color()));
    }
    return out + " ";
}

QByteArray alignmentWord(Qt::Alignment a) {
    if (a & Qt::AlignHCenter) {
        return "\\qc";
    }
    if (a & Qt::AlignJustify) {
        return "\\qj";
    }
    if (a & Qt::AlignRight) {
        return "\\qr";
    }
    // Left alignment and a block without a horizontal alignment both end here.
    return "\\ql";
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument& document) {
    Tables tables;
    QByteArray body;
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!firstBlock) {
            // Written between blocks and not after the last, so three blocks give two "\par" and
            // no empty paragraph is added at the end.
            body += "\\par\n";
        }
        firstBlock = false;
        // "\pard" resets the paragraph's properties, so the previous block's alignment does not
        // carry over.
        body += "\\pard" + alignmentWord(block.blockFormat().alignment()) + " ";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            const QTextCharFormat f = fragment.charFormat();
            // The braces confine the format to this run, so no words are needed to switch bold or
            // a colour off again.
            QByteArray run = "{" + formatWords(f, tables);
            appendText(run, fragment.text());
            run += "}";
            // An anchor without an address, such as a named target, is written as an ordinary run.
            const QString href = f.isAnchor() ? f.anchorHref() : QString();
            if (!href.isEmpty()) {
                // Quotes and backslashes cannot reach the field instruction: the address goes fully encoded.
                const QByteArray target = QUrl(href).toEncoded().replace('"', "%22").replace('\\', "%5C");
                body += "{\\field{\\*\\fldinst{HYPERLINK \"" + target + "\"}}{\\fldrslt" + run + "}}";
            } else {
                body += run;
            }
        }
    }
    return tables.header() + body + "}\n";
}
