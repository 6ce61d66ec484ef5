/*
 * Turns RTF bytes into formatted text in a QTextDocument. read() tests the signature and the size,
 * then a Parser walks the bytes once: run() splits them into braces, control words, control
 * symbols and plain bytes, while a stack of groups holds the settings in force. text() sends
 * characters where the current group's destination wants them, and equally formatted text gathers
 * in m_pending until flush() inserts it. Fonts and colours are looked up at that moment, so their
 * tables must come before the text that uses them. A broken limit or a missing closing brace fails
 * the read and leaves the document empty.
 */
#include "server/app/RtfReader.h"

#include "platform/utility/AnsiText.h"

#include <QByteArray>
#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace {

// Where the characters of a group go: into the document, a font name, a colour entry, a field's
// instruction, or nowhere.
enum class Destination { Text, FontTable, ColourTable, FieldInstruction, Skip };

// The formatting of a run of text. The comparison covers each member, which is how text() notices
// that a new run begins.
struct CharProps {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int font = -1;
    // 24 half points are 12 pt.
    int halfPoints = 24;
    // An index into the colour table, as highlight is; 0 leaves the colour unset.
    int colour = 0;
    int highlight = 0;
    // Index of the link field whose result this text is; -1 for none.
    int link = -1;
    bool operator==(const CharProps&) const = default;
};

// The settings between two braces. A new group starts as a copy of the one around it, and popping
// it brings the outer settings back, so a change made inside ends with the group.
struct Group {
    Destination destination = Destination::Text;
    CharProps chars;
    Qt::Alignment alignment = Qt::AlignLeft;
    int ucSkip = 1;
    // Index into m_fields of the field around this group, passed on to the groups inside; -1
    // outside a field.
    int field = -1;
    // "\*" opened the group: an unknown first control word makes the whole group skipped.
    bool starred = false;
    bool firstWord = true;
};

// The instruction is gathered first; href is made from it when the result begins, and stays empty
// unless the target is accepted.
struct Field {
    QString instruction;
    QString href;
};

// Words that start a destination shown nowhere.
bool isSkippedDestination(std::string_view word) {
    // The match is exact, upper and lower case included.
    static constexpr std::string_view kSkipped[] = {
        "stylesheet", "info",         "pict",      "header",
        "headerl",    "headerr",      "headerf",   "footer",
        "footerl",    "footerr",      "footerf",   "footnote",
        "object",     "themedata",    "listtable", "listoverridetable",
        "rsidtbl",    "generator",    "filetbl",   "revtbl",
        "xmlnstbl",   "latentstyles", "datastore", "colorschememapping",
        "mmathPr",    "bkmkstart",    "bkmkend",   "nonshppict",
        "shp",        "shpinst",      "pgdsctbl",  "fldtype"};
    for (const auto s : kSkipped) {
        if (word == s) {
            return true;
        }
    }
    return false;
}

// The target of a HYPERLINK field instruction, when it is a web or mail address.
QString hyperlinkTarget(const QString& instruction) {
    const QString text = instruction.trimmed();
    if (!text.startsWith("HYPERLINK", Qt::CaseInsensitive)) {
        return {};
    }
    QString rest = text.mid(9).trimmed();
    QString target;
    // A quoted target runs to the next quote, or to the end if there is none: in "ab" with its
    // quotes, end is 3 and mid(1, 2) gives ab. An unquoted one runs to the first space, so a
    // switch such as "\l" is taken for the target, has no scheme and yields no link.
    if (rest.startsWith('"')) {
        const qsizetype end = rest.indexOf('"', 1);
        target = rest.mid(1, end < 0 ? -1 : end - 1);
    } else {
        target = rest.section(' ', 0, 0);
    }
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == "http" || scheme == "https") && !url.host().isEmpty();
    const bool mail = scheme == "mailto" && !url.path().isEmpty();
    return url.isValid() && (web || mail) ? url.toString(QUrl::FullyEncoded) : QString();
}

// Good for one run(), since the groups, tables and fields are not reset. The data and the limits
// are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const QByteArray& data, QTextDocument& document, const RtfReader::Limits& limits)
        : m_data(data), m_limits(limits), m_cursor(&document) {}

    bool run();

private:
    bool controlWord(std::string_view word, bool hasNumber, int64_t number);
    void controlSymbol(char c);
    void text(const QString& s);
    void textByte(unsigned char b);
    void flush();
    void endParagraph();
    QTextCharFormat formatOf(const CharProps& p) const;
    bool skipping() const { return m_skip > 0; }

    const QByteArray& m_data;
    const RtfReader::Limits& m_limits;
    QTextCursor m_cursor;
    std::vector<Group> m_groups;
    std::map<int, QString> m_fonts;
    // The name read so far for the font table entry m_fontNumber, up to its semicolon.
    QString m_fontName;
    int m_fontNumber = -1;
    std::vector<QColor> m_colours;
    // Components of the colour entry being read; -1 marks one not given.
    int m_red = -1;
    int m_green = -1;
    int m_blue = -1;
    std::vector<Field> m_fields;
    int m_defaultFont = -1;
    // Characters still to drop after a "\uN".
    int m_skip = 0;
    // Text not inserted yet; all of it has the format m_pendingProps.
    QString m_pending;
    CharProps m_pendingProps;
    // A limit was broken inside a step that cannot return it.
    bool m_failed = false;
};

QTextCharFormat Parser::formatOf(const CharProps& p) const {
    QTextCharFormat f;
    f.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.italic);
    f.setFontUnderline(p.underline);
    f.setFontStrikeOut(p.strike);
    f.setFontPointSize(p.halfPoints / 2.0);
    // Text without a font of its own takes the one "\deff" named; a number the table lacks leaves
    // the family unset.
    const int font = p.font >= 0 ? p.font : m_defaultFont;
    if (const auto it = m_fonts.find(font); it != m_fonts.end() && !it->second.isEmpty()) {
        f.setFontFamilies({it->second});
    }
    // Index 0 and indexes outside the table give an invalid colour, which is then not applied.
    const auto colourAt = [this](int index) {
        return index > 0 && static_cast<size_t>(index) < m_colours.size() ? m_colours[index] : QColor();
    };
    bool coloured = false;
    if (const QColor c = colourAt(p.colour); c.isValid()) {
        f.setForeground(c);
        coloured = true;
    }
    if (const QColor c = colourAt(p.highlight); c.isValid()) {
        f.setBackground(c);
    }
    // A link is underlined whatever the text's own setting, but turns blue only if the text has no
    // valid colour of its own.
    if (p.link >= 0) {
        f.setAnchor(true);
        f.setAnchorHref(m_fields[static_cast<size_t>(p.link)].href);
        f.setFontUnderline(true);
        if (!coloured) {
            f.setForeground(QColor(Qt::blue));
        }
    }
    return f;
}

// Must run before anything else is inserted at the cursor, or the waiting text would land behind
// it.
void Parser::flush() {
    if (!m_pending.isEmpty()) {
        m_cursor.insertText(m_pending, formatOf(m_pendingProps));
        m_pending.clear();
    }
}

void Parser::endParagraph() {
    flush();
    QTextBlockFormat block;
    block.setAlignment(m_groups.back().alignment);
    // The alignment that counts is the one in force when the paragraph ends, so it is set on the
    // block just filled. The next block starts with the same one.
    m_cursor.setBlockFormat(block);
    m_cursor.insertBlock(block, formatOf(m_groups.back().chars));
}

void Parser::text(const QString& s) {
    Group& g = m_groups.back();
    switch (g.destination) {
    case Destination::Text:
        if (g.chars.hidden) {
            return;
        }
        // The waiting text still has the old format, so it is inserted before the new format takes
        // over.
        if (g.chars != m_pendingProps) {
            flush();
            m_pendingProps = g.chars;
        }
        m_pending += s;
        break;
    case Destination::FontTable:
        m_fontName += s;
        break;
    case Destination::FieldInstruction:
        if (g.field >= 0) {
            QString& instruction = m_fields[static_cast<size_t>(g.field)].instruction;
            // Tested before the append, so the instruction cannot grow past its limit. m_failed
            // carries the refusal out to run(), as this method returns nothing.
            if (instruction.size() + s.size() > m_limits.maxFieldInstruction) {
                m_failed = true;
                return;
            }
            instruction += s;
        }
        break;
    case Destination::ColourTable:
    case Destination::Skip:
        break;
    }
}

void Parser::textByte(unsigned char b) {
    Group& g = m_groups.back();
    // A semicolon ends a font name, which is stored only if an "\fN" gave it a number.
    if (g.destination == Destination::FontTable && b == ';') {
        if (m_fontNumber >= 0) {
            m_fonts[m_fontNumber] = m_fontName.trimmed();
        }
        m_fontName.clear();
        return;
    }
    if (g.destination == Destination::ColourTable) {
        if (b == ';') {
            if (static_cast<int>(m_colours.size()) >= m_limits.maxColours) {
                m_failed = true;
                return;
            }
            // "\red255;" gives (255, 0, 0), the missing parts counting as 0. A lone ";" gives an
            // invalid colour, which still takes up an index, so that the later entries keep their
            // numbers.
            m_colours.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                                    ? QColor()
                                    : QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
            m_red = m_green = m_blue = -1;
        }
        return;
    }
    if (b < 0x80) {
        text(QString(QChar(b)));
    } else {
        // Bytes from 0x80 up are not ASCII and are converted one at a time.
        const char c = static_cast<char>(b);
        text(QString::fromStdString(AnsiText::toUtf8(std::string_view(&c, 1))));
    }
}

void Parser::controlSymbol(char c) {
    switch (c) {
    case '\\':
    case '{':
    case '}':
        text(QString(QChar(c)));
        break;
    case '~':
        // A no-break space; the two cases below give the non-breaking and the soft hyphen.
        text(QString(QChar(0x00A0)));
        break;
    case '_':
        text(QString(QChar(0x2011)));
        break;
    case '-':
        text(QString(QChar(0x00AD)));
        break;
    case '\r':
    case '\n':
        // A backslash before a line break ends the paragraph. With "\r\n" it does so once, because
        // the "\n" then reaches run() as a raw byte and is dropped.
        if (m_groups.back().destination == Destination::Text) {
            endParagraph();
        }
        break;
    case '*':
        // A star counts only at the head of a group. run() leaves firstWord set after it, so the
        // word that follows is still the first.
        if (m_groups.back().firstWord) {
            m_groups.back().starred = true;
        }
        break;
    default:
        break;
    }
}

// False when the word breaks a limit.
bool Parser::controlWord(std::string_view w, bool hasNumber, int64_t n) {
    Group& g = m_groups.back();
    const bool first = g.firstWord;
    g.firstWord = false;
    // Without a number a word counts as 1 and as on: "\b" and "\b1" switch bold on, "\b0" switches
    // it off. The cast loses nothing, since run() refuses numbers outside 32 bits.
    const int value = hasNumber ? static_cast<int>(n) : 1;
    const bool on = !hasNumber || n != 0;

    // Nothing inside a skipped destination counts, not even a field or table in it.
    if (g.destination == Destination::Skip) {
        return true;
    }
    // The order of the tests matters. Destinations known here come before the star test, so
    // "{\*\fldinst" is read and not skipped, and the tables come before the formatting, so "\f1"
    // in the font table selects an entry there instead of the text's font.
    if (w == "fonttbl") {
        g.destination = Destination::FontTable;
    } else if (w == "colortbl") {
        g.destination = Destination::ColourTable;
    } else if (w == "field") {
        if (static_cast<int>(m_fields.size()) >= m_limits.maxFields) {
            return false;
        }
        // Groups opened inside inherit the index, which is how "\fldinst" and "\fldrslt" find
        // their field.
        m_fields.push_back({});
        g.field = static_cast<int>(m_fields.size()) - 1;
    } else if (w == "fldinst") {
        g.destination = g.field >= 0 ? Destination::FieldInstruction : Destination::Skip;
    } else if (w == "fldrslt") {
        if (g.field >= 0) {
            Field& f = m_fields[static_cast<size_t>(g.field)];
            // The instruction must be complete by now. Without an accepted address the result is
            // shown as ordinary text.
            f.href = hyperlinkTarget(f.instruction);
            if (!f.href.isEmpty()) {
                g.chars.link = g.field;
            }
        }
        g.destination = Destination::Text;
    } else if (g.starred && first) {
        g.destination = Destination::Skip;
    } else if (isSkippedDestination(w)) {
        g.destination = Destination::Skip;
    } else if (g.destination == Destination::FontTable) {
        if (w == "f" && hasNumber) {
            // A number already in the table may be defined again even when the table is full.
            if (m_fonts.find(value) == m_fonts.end() &&
                static_cast<int>(m_fonts.size()) >= m_limits.maxFonts) {
                return false;
            }
            m_fontNumber = value;
            m_fontName.clear();
        }
    } else if (g.destination == Destination::ColourTable) {
        const int component = std::clamp(value, 0, 255);
        if (w == "red") {
            m_red = component;
        } else if (w == "green") {
            m_green = component;
        } else if (w == "blue") {
            m_blue = component;
        }
    } else if (w == "par" || w == "sect" || w == "page" || w == "row") {
        // Tables are flattened: a row ends as a paragraph, and a cell ends with a tab.
        if (g.destination == Destination::Text) {
            endParagraph();
        }
    } else if (w == "line") {
        text(QString(QChar::LineSeparator));
    } else if (w == "tab" || w == "cell") {
        text("\t");
    } else if (w == "u" && hasNumber) {
        // Negative values stand for the upper half of the 16-bit range.
        text(QString(QChar(static_cast<char16_t>(static_cast<uint16_t>(n)))));
        m_skip = g.ucSkip;
    } else if (w == "uc" && hasNumber) {
        g.ucSkip = std::clamp(value, 0, 16);
    } else if (w == "b") {
        g.chars.bold = on;
    } else if (w == "i") {
        g.chars.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth") {
        g.chars.underline = on;
    } else if (w == "ulnone") {
        g.chars.underline = false;
    } else if (w == "strike") {
        g.chars.strike = on;
    } else if (w == "v") {
        g.chars.hidden = on;
    } else if (w == "f" && hasNumber) {
        g.chars.font = value;
    } else if (w == "deff" && hasNumber) {
        m_defaultFont = value;
    } else if (w == "fs" && hasNumber) {
        // A size outside the range is ignored and the one before it stays; 3276 half points are
        // 1638 pt.
        if (value > 0 && value <= 3276) {
            g.chars.halfPoints = value;
        }
    } else if (w == "cf" && hasNumber) {
        g.chars.colour = value;
    } else if ((w == "highlight" || w == "cb" || w == "chcbpat") && hasNumber) {
        g.chars.highlight = value;
    } else if (w == "plain") {
        // The link is kept because it belongs to the field and not to the formatting; without it
        // the anchor would end in the middle of the field's result.
        g.chars = CharProps{.link = g.chars.link};
    } else if (w == "pard") {
        g.alignment = Qt::AlignLeft;
    } else if (w == "ql") {
        g.alignment = Qt::AlignLeft;
    } else if (w == "qc") {
        g.alignment = Qt::AlignHCenter;
    } else if (w == "qr") {
        g.alignment = Qt::AlignRight;
    } else if (w == "qj") {
        g.alignment = Qt::AlignJustify;
    } else if (w == "emdash") {
        text(QString(QChar(0x2014)));
    } else if (w == "endash") {
        text(QString(QChar(0x2013)));
    } else if (w == "bullet") {
        text(QString(QChar(0x2022)));
    } else if (w == "lquote") {
        text(QString(QChar(0x2018)));
    } else if (w == "rquote") {
        text(QString(QChar(0x2019)));
    } else if (w == "ldblquote") {
        text(QString(QChar(0x201C)));
    } else if (w == "rdblquote") {
        text(QString(QChar(0x201D)));
    } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
        text(" ");
    }
    return true;
}

bool Parser::run() {
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData());
    const size_t size = static_cast<size_t>(m_data.size());
    if (size > m_limits.maxBytes) {
        return false;
    }
    size_t i = 0;
    while (i < size && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) {
        ++i;
    }
    m_groups.reserve(64);
    // This entry is there before any brace, and the first "{" reuses it. So a stack of one entry
    // at a "}" means that the document itself ends.
    m_groups.push_back({});
    m_pendingProps = m_groups.back().chars;
    // The outer group is the document: the first "{" is that group's.
    bool started = false;
    const auto isAlpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto hexValue = [](unsigned char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };

    while (i < size) {
        const unsigned char c = p[i];
        if (c == '{') {
            ++i;
            // The document's own group counts too: a limit of 3 allows three open groups, and the
            // fourth "{" fails.
            if (static_cast<int>(m_groups.size()) >= m_limits.maxDepth) {
                return false;
            }
            // A brace ends the dropping of substitute characters, so a substitute that is too
            // short cannot swallow text beyond its group.
            m_skip = 0;
            Group inner = m_groups.back();
            inner.starred = false;
            inner.firstWord = true;
            if (started) {
                m_groups.push_back(inner);
            } else {
                started = true;
                m_groups.back() = inner;
            }
            continue;
        }
        if (c == '}') {
            ++i;
            m_skip = 0;
            if (m_groups.size() == 1) {
                // The document's own group has ended; what follows is not part of it.
                flush();
                // The last paragraph may have no "\par" behind it, so its alignment is set here.
                QTextBlockFormat block;
                block.setAlignment(m_groups.back().alignment);
                m_cursor.setBlockFormat(block);
                return true;
            }
            m_groups.pop_back();
            continue;
        }
        if (c == '\\') {
            ++i;
            if (i >= size) {
                return false;
            }
            const unsigned char d = p[i];
            if (isAlpha(d)) {
                const size_t start = i;
                while (i < size && isAlpha(p[i])) {
                    ++i;
                }
                if (static_cast<int>(i - start) > m_limits.maxWordLength) {
                    return false;
                }
                const std::string_view word(reinterpret_cast<const char*>(p + start), i - start);
                bool hasNumber = false;
                bool negative = false;
                int64_t number = 0;
                if (i < size && p[i] == '-') {
                    negative = true;
                    ++i;
                }
                const size_t digits = i;
                while (i < size && p[i] >= '0' && p[i] <= '9') {
                    // Tested before the digit is added, so a long row of digits is refused before
                    // it can build up a number.
                    if (static_cast<int>(i - digits) >= m_limits.maxNumberDigits) {
                        return false;
                    }
                    number = number * 10 + (p[i] - '0');
                    ++i;
                }
                hasNumber = i > digits;
                if (negative) {
                    number = -number;
                }
                if (number > INT32_MAX || number < INT32_MIN) {
                    return false;
                }
                // One space after a control word only ends it; a second one would be text.
                if (i < size && p[i] == ' ') {
                    ++i;
                }
                // Handled before the skip test, because the data must be jumped over even when the
                // word itself is being dropped as a substitute. It then counts as one character.
                if (word == "bin" && hasNumber) {
                    // Binary data: never text, skipped whole.
                    if (number < 0 || static_cast<size_t>(number) > size - i) {
                        return false;
                    }
                    i += static_cast<size_t>(number);
                    m_skip = m_skip > 0 ? m_skip - 1 : 0;
                    continue;
                }
                // A whole control word counts as one dropped character, and so do a "\'xx" and a
                // control symbol below.
                if (skipping()) {
                    --m_skip;
                    continue;
                }
                if (!controlWord(word, hasNumber, number) || m_failed) {
                    return false;
                }
                continue;
            }
            if (d == '\'') {
                ++i;
                int value = -1;
                // Two hex digits make one byte: "\'e9" gives 14 * 16 + 9 = 233. Without two valid
                // digits only the "\'" is consumed, and what follows is read as usual.
                if (i + 2 <= size) {
                    const int hi = hexValue(p[i]);
                    const int lo = hexValue(p[i + 1]);
                    if (hi >= 0 && lo >= 0) {
                        value = hi * 16 + lo;
                        i += 2;
                    }
                }
                if (skipping()) {
                    --m_skip;
                    continue;
                }
                if (value >= 0) {
                    m_groups.back().firstWord = false;
                    textByte(static_cast<unsigned char>(value));
                }
                if (m_failed) {
                    return false;
                }
                continue;
            }
            ++i;
            if (skipping()) {
                --m_skip;
                continue;
            }
            controlSymbol(static_cast<char>(d));
            if (d != '*') {
                m_groups.back().firstWord = false;
            }
            if (m_failed) {
                return false;
            }
            continue;
        }
        ++i;
        if (!started) {
            return false;
        }
        // Raw line breaks and zero bytes are not text. They are passed over before the skip test,
        // so they do not use up its count.
        if (c == '\r' || c == '\n' || c == 0) {
            continue;
        }
        if (skipping()) {
            --m_skip;
            continue;
        }
        if (c == '\t') {
            text("\t");
            continue;
        }
        // The remaining control characters are not shown, though a substitute made of them has
        // been counted above.
        if (c < 0x20) {
            continue;
        }
        textByte(c);
        if (m_failed) {
            return false;
        }
    }
    // The end came before the document's group closed.
    return false;
}

} // namespace

// Leading blanks, tabs and line breaks are allowed, as in run(). Empty or short data gives false,
// because mid() returns only what is there.
bool RtfReader::looksLikeRtf(const QByteArray& data) {
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) {
        ++i;
    }
    return data.mid(i, 5) == "{\\rtf";
}

bool RtfReader::read(const QByteArray& data, QTextDocument& document) {
    return read(data, document, Limits{});
}

bool RtfReader::read(const QByteArray& data, QTextDocument& document, const Limits& limits) {
    document.clear();
    if (!looksLikeRtf(data) || static_cast<size_t>(data.size()) > limits.maxBytes) {
        return false;
    }
    bool ok = false;
    {
        // The inner block destroys the parser and its cursor before the document may be cleared.
        Parser parser(data, document, limits);
        ok = parser.run();
    }
    if (!ok) {
        // Text inserted before the failure is removed, so the caller gets a whole document or an
        // empty one.
        document.clear();
    }
    return ok;
}
