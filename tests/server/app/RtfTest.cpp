/*
 * Checks the rich-text reader and writer against one table of inputs, each paired with a one-line
 * picture of the document it should give. describe() draws that picture from a QTextDocument, so a
 * row fails on a wrong style or paragraph break as well as on wrong text. The reader test takes
 * the table as it stands; the writer test sends its readable rows through read, write and read
 * again, so a new row serves both. Other tests tighten the reader's limits, look at the written
 * bytes and replay stored fuzz inputs. Each test calls ensureQtApp(false) first.
 */
#include "server/app/RtfReader.h"
#include "server/app/RtfWriter.h"
#include "tests/fuzz/RtfFuzzOne.h"
#include "tests/support/QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace {

// The document as one line: blocks joined by "|", an alignment mark before a block that is not left
// aligned, each run as "[styles]text" with only the styles that differ from plain 12-point text.
std::string describe(const QTextDocument& doc) {
    QString out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block != doc.begin()) {
            out += "|";
        }
        const Qt::Alignment a = block.blockFormat().alignment();
        out += (a & Qt::AlignHCenter)   ? "^c "
               : (a & Qt::AlignRight)   ? "^r "
               : (a & Qt::AlignJustify) ? "^j "
                                        : "";
        // A plain run gets no mark and so sticks to the run before it: "[u]de" is an underlined d
        // followed by a plain e.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QStringList s;
            if (f.fontWeight() >= QFont::Bold) {
                s << "b";
            }
            if (f.fontItalic()) {
                s << "i";
            }
            if (f.fontUnderline()) {
                s << "u";
            }
            if (f.fontStrikeOut()) {
                s << "s";
            }
            // A run whose format carries no size reports 0 and would show as pt0, so a row without
            // a pt mark also checks that the reader set 12 points.
            if (f.fontPointSize() != 12) {
                s << "pt" + QString::number(f.fontPointSize());
            }
            if (!f.fontFamilies().toStringList().isEmpty()) {
                s << f.fontFamilies().toStringList().first();
            }
            // NoBrush means that no colour was set at all; black set explicitly would still show
            // as #000000.
            if (f.foreground().style() != Qt::NoBrush) {
                s << f.foreground().color().name();
            }
            if (f.background().style() != Qt::NoBrush) {
                s << "bg" + f.background().color().name();
            }
            if (f.isAnchor()) {
                s << "->" + f.anchorHref();
            }
            out += (s.isEmpty() ? QString() : "[" + s.join(',') + "]") + it.fragment().text();
        }
    }
    return out.toStdString();
}

struct Golden {
    const char* name;
    const char* rtf;
    const char* shown; // nullptr: not read as rich text
};

const Golden kGolden[] = {
    {"plain paragraphs", R"({\rtf1\ansi Hello\par World})", "Hello|World"},
    {"character styles and their ends", R"({\rtf1 a{\b b\i c}\ul d\ulnone e\strike f\strike0\b g\b0 h})",
     "a[b]b[b,i]c[u]de[s]f[b]gh"},
    {"plain resets", R"({\rtf1\b\fs40 x\plain y})", "[b,pt20]xy"},
    {"font and colour tables",
     R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1\froman{\*\panose 0}Times New Roman;}}{\colortbl ;\red255\green0\blue0;\red0\green0\blue128;}\f1\cf1 red\cf2\highlight1 navy\cf0 auto\f0 arial})",
     "[Times New Roman,#ff0000]red[Times New Roman,#000080,bg#ff0000]navy[Times New "
     "Roman,bg#ff0000]auto[Arial,bg#ff0000]arial"},
    {"default font", R"({\rtf1\deff1{\fonttbl{\f1 Courier New;}}x})", "[Courier New]x"},
    {"out of range colour and font", R"({\rtf1{\colortbl ;\red1\green2\blue3;}\cf9\f7 x})", "x"},
    {"code page characters", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80 \'93q\'94 \'zz})", "café € “q” zz"},
    {"unicode with fallbacks", R"({\rtf1\uc1 \u8364?\u-3937?x\uc2\u955 ab\u955\'3f\'3fy})",
     "€\xEF\x82\x9Fxλλy"},
    {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "\xF0\x9F\x98\x80"},
    {"escapes and symbols",
     R"({\rtf1 \\ \{ \} a\~b\tab c\line d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     "\\ { } a\xC2\xA0"
     "b\tc\xE2\x80\xA8"
     "d—–•‘’“”"},
    {"alignment follows the paragraph", R"({\rtf1\qc centre\par\pard left\par\qr right\par\qj just})",
     "^c centre|left|^r right|^j just"},
    {"nested groups restore styles", R"({\rtf1{\b{\i{\ul x}y}z}w})", "[b,i,u]x[b,i]y[b]zw"},
    {"skipped destinations",
     R"({\rtf1{\info{\title T}}{\stylesheet{\s1 Heading;}}{\*\generator W;}{\*\unknown{\b q}}{\pict\bin3 {}}}x{\*\bkmkstart b}y})",
     "xy"},
    {"fields inside a skipped group stay hidden", R"({\rtf1{\*\shpinst{\field{\fldrslt z}}}a})", "a"},
    {"hidden text", R"({\rtf1 a{\v hidden}b})", "ab"},
    {"hyperlink field",
     R"({\rtf1 see {\field{\*\fldinst{HYPERLINK "https://www.korrin.example/a b"}}{\fldrslt{go}}} now})",
     "see [u,#0000ff,->https://www.korrin.example/a%20b]go now"},
    {"hyperlink to a local file stays text",
     R"({\rtf1{\field{\*\fldinst HYPERLINK "file:///etc/passwd"}{\fldrslt x}}})", "x"},
    {"field without a link", R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt 3}}})", "3"},
    {"text after the document's group is ignored", "{\\rtf1 x}garbage{", "x"},
    {"leading blank lines", "\r\n {\\rtf1 x}", "x"},
    {"not rich text", "Hello {\\rtf1 x}", nullptr},
    {"empty", "", nullptr},
    {"unclosed group", R"({\rtf1 {\b x})", nullptr},
    {"binary past the end", R"({\rtf1 \bin99 ab})", nullptr},
    {"backslash at the end", "{\\rtf1 x\\", nullptr},
    {"overlong control word", "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefgh x}", nullptr},
    {"overlong number", R"({\rtf1 \fs12345678901 x})", nullptr},
    {"number beyond 32 bits", R"({\rtf1 \fs9999999999 x})", nullptr},
};

TEST(RtfReader, GoldenTable) {
    ensureQtApp(false);
    for (const auto& g : kGolden) {
        SCOPED_TRACE(g.name);
        QTextDocument doc;
        // The old text shows that read() replaces what the document held, and that after a refusal
        // the document is empty and not left as it was.
        doc.setPlainText("old");
        const bool ok = RtfReader::read(QByteArray(g.rtf), doc);
        EXPECT_EQ(ok, g.shown != nullptr);
        if (ok) {
            EXPECT_EQ(describe(doc), g.shown);
        } else {
            EXPECT_TRUE(doc.isEmpty());
        }
    }
}

TEST(RtfReader, LimitsTurnInputAway) {
    ensureQtApp(false);
    // The limits are small enough for short inputs to cross: three open groups are allowed and a
    // fourth is not, f0 given twice counts as one font, ";;;" makes three colours, and "HYPERLINK
    // x" has 11 characters against 10. The last input is 72 bytes long against 64; the others stay
    // below that, so size is not what refuses them.
    RtfReader::Limits limits;
    limits.maxDepth = 3;
    limits.maxFonts = 2;
    limits.maxColours = 2;
    limits.maxFieldInstruction = 10;
    limits.maxBytes = 64;
    const struct {
        const char* name;
        QByteArray rtf;
        bool ok;
    } cases[] = {
        {"deep enough", "{\\rtf1{{x}}}", true},
        {"too deep", "{\\rtf1{{{x}}}}", false},
        {"fonts within", "{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}{\\f0 C;}}x}", true},
        {"too many fonts", "{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}{\\f2 C;}}x}", false},
        {"too many colours", "{\\rtf1{\\colortbl;;;}x}", false},
        {"long field instruction", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}}}", false},
        {"too big", "{\\rtf1 " + QByteArray(64, 'x') + "}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        EXPECT_EQ(RtfReader::read(c.rtf, doc, limits), c.ok);
    }
    // Deep nesting within the default limits does not use the call stack.
    QTextDocument doc;
    EXPECT_FALSE(
        RtfReader::read("{\\rtf1" + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}", doc));
    EXPECT_TRUE(RtfReader::read("{\\rtf1" + QByteArray(200, '{') + "x" + QByteArray(200, '}') + "}", doc));
    EXPECT_EQ(doc.toPlainText().toStdString(), "x");
}

TEST(RtfWriter, ReadingWhatWasWrittenKeepsTextAndStyles) {
    ensureQtApp(false);
    for (const auto& g : kGolden) {
        if (!g.shown) {
            continue;
        }
        SCOPED_TRACE(g.name);
        QTextDocument first;
        ASSERT_TRUE(RtfReader::read(QByteArray(g.rtf), first));
        const QByteArray written = RtfWriter::write(first);
        QTextDocument second;
        ASSERT_TRUE(RtfReader::read(written, second)) << written.toStdString();
        // Pictures are compared, not bytes, so the writer may use other control words than the row
        // did. Whether the first reading was right is for GoldenTable to tell.
        EXPECT_EQ(describe(second), describe(first)) << written.toStdString();
    }
}

TEST(RtfWriter, WritesOnlyPlainBytesAndEscapesTheSpecialOnes) {
    ensureQtApp(false);
    QTextDocument doc;
    doc.setPlainText(QString::fromUtf8("{a}\\ é λ \xF0\x9F\x98\x80"));
    const QByteArray written = RtfWriter::write(doc);
    for (const char c : written) {
        // Where char is signed, a byte of 0x80 or more is negative and would pass the comparison
        // without the cast.
        EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << written.toStdString();
    }
    EXPECT_NE(written.indexOf("\\{a\\}\\\\ \\'e9 \\u955? \\u-10179?\\u-8704?"), -1) << written.toStdString();
}

TEST(RtfReader, FuzzCorpusReplays) {
    ensureQtApp(false);
    const QDir corpus(TAVONA_RTF_CORPUS);
    const QStringList names = corpus.entryList(QDir::Files);
    // A wrong path or an empty folder gives an empty list, and the loop below would then pass
    // without having tested anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(rtfFuzzOne(file.readAll()));
    }
}

} // namespace
