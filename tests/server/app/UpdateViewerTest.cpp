/*
 * Drives the document preview window without a user: message boxes, file dialogs, the print dialog
 * and the printer check are replaced by hooks, and results are read from the window's text, cursor
 * and title or from the files it writes. Fixture tests write a file into a temporary folder, open
 * it with DisplayFile and then press tool buttons by key or keyboard. The hooks are static, so
 * they outlast a window and TearDown has to clear them. The last two tests leave the fixture: one
 * opens the viewer from the main window's menu, the other parses the update file in the binary
 * folder.
 */
#include "tests/server/app/AppTestSupport.h"

#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDialogUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/RtfReader.h"
#include "server/app/frmMain.h"
#include "server/app/frmPrintPreview.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// Reads as "Hello bold world\nsecond": \par becomes the line break and only the inner group is
// bold. Several tests compare with that exact text, so a change here must be made there too.
const char* const kRtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} world\\par second}";

// Counts page objects in the raw bytes. Latin-1 turns each byte into one character, so binary data
// cannot upset the conversion, and [^s] skips "/Type /Pages", the page tree node, which would
// otherwise add to the count.
int pdfPages(const std::string& path) {
    const QString pdf = QString::fromLatin1(QByteArray::fromStdString(readFileBytes(path)));
    return static_cast<int>(pdf.count(QRegularExpression("/Type\\s*/Page[^s]")));
}

// TearDown runs before the members are destroyed, and these go in reverse order, so the window is
// gone before the folder is.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override { setMessageBoxPresenter(boxes); }
    void TearDown() override {
        // Handlers set in a test capture its local variables by reference. Those are gone once the
        // test body returns, so the hooks must be removed before anything can call them again.
        setMessageBoxPresenter(nullptr);
        cDialogUtility::setHandler(nullptr);
        frmPrintPreview::setPrintDialog(nullptr);
        frmPrintPreview::setPrinterCheck(nullptr);
    }
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before the path is returned. Writing an existing name replaces its content, which is how
    // tests change a file behind the open window.
    std::string write(const std::string& name, const std::string& content) {
        std::ofstream(folder.file(name), std::ios::binary) << content;
        return folder.file(name);
    }
    void show(const std::string& path, const std::string& caption = "Tavona Update Information") {
        bool floating = false;
        viewer.DisplayFile(path, caption, 0, floating);
    }

    // The application comes before the window.
    struct QtApp {
        QtApp() { ensureQtApp(true); }
    } qtApp;
    TempFolder folder;
    std::shared_ptr<ScriptedBoxes> boxes = std::make_shared<ScriptedBoxes>();
    frmPrintPreview viewer;
};

// Text counts as rich only when it parses to the end: the case cut short lacks its closing braces
// and is shown literally, control words included. Byte 0xE9 must arrive as é. An empty file still
// opens the window, a missing one does not.
TEST_F(Viewer, ShowsRichTextPlainTextOrNothing) {
    const struct {
        const char* name;
        const char* content; // nullptr: no file
        bool shown;
        const char* text;
        bool bold;
    } cases[] = {
        {"rich text", kRtf, true, "Hello bold world\nsecond", true},
        {"plain text", "Hello {\\b world}", true, "Hello {\\b world}", false},
        {"rich text cut short", "{\\rtf1 Hello {\\b world", true, "{\\rtf1 Hello {\\b world", false},
        {"Windows-1252 text", "caf\xE9", true, "café", false},
        {"empty file", "", true, "", false},
        {"missing file", nullptr, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the window left by the previous case; otherwise the missing file could seem to
        // have been shown.
        viewer.done(0);
        const std::string path = c.content ? write("file.txt", c.content) : folder.file("missing.rtf");
        if (!c.content) {
            std::remove(path.c_str());
        }
        show(path);
        EXPECT_EQ(viewer.isVisible(), c.shown);
        EXPECT_EQ(viewer.rtfFile()->toPlainText().toStdString(), c.text);
        // find gives a null cursor when the word is absent, so that is tested first. On a match
        // the cursor stands after the word, and charFormat describes the character before it, the
        // "d" of "bold".
        QTextCursor boldWord = viewer.rtfFile()->document()->find("bold");
        EXPECT_EQ(!boldWord.isNull() && boldWord.charFormat().fontWeight() == QFont::Bold, c.bold);
        if (c.shown) {
            EXPECT_EQ(viewer.windowTitle().toStdString(), "Tavona Update Information");
            EXPECT_FALSE(viewer.rtfFile()->textCursor().hasSelection());
            EXPECT_EQ(viewer.rtfFile()->textCursor().position(), 0);
        }
    }
}

TEST_F(Viewer, CaptionFloatingRefreshAndClose) {
    const std::string path = write("UPDATES.RTF", kRtf);
    bool floating = true;
    // With an empty caption the title is built from the path instead.
    viewer.DisplayFile(path, "", 0, floating);
    EXPECT_EQ(viewer.windowTitle().toStdString(), "Print Preview - " + path);
    EXPECT_TRUE(viewer.windowFlags() & Qt::WindowStaysOnTopHint);

    write("UPDATES.RTF", "{\\rtf1 changed}");
    viewer.toolButtons_ButtonClick("REFRESH");
    EXPECT_EQ(viewer.rtfFile()->toPlainText().toStdString(), "changed");
    // A key without a command: the line only proves that the call returns.
    viewer.toolButtons_ButtonClick("other");

    // Closing also forgets the path, empties the document and drops the stay-on-top flag, so
    // nothing carries over to the next file.
    viewer.done(QDialog::Accepted);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(viewer.filePath(), "");
    EXPECT_TRUE(viewer.rtfFile()->document()->isEmpty());
    EXPECT_FALSE(viewer.windowFlags() & Qt::WindowStaysOnTopHint);
}

// Tab reaches every command of the window, and Space on a tool button does what a click does.
TEST_F(Viewer, EveryCommandIsReachedByTab) {
    // Print is on only with a printer.
    frmPrintPreview::setPrinterCheck([] { return true; });
    const std::string path = write("UPDATES.RTF", kRtf);
    show(path);
    viewer.activateWindow();
    // focusWidget is null while no window of the application is active, and the key clicks below
    // need a widget to go to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer, 10000));
    viewer.rtfFile()->setFocus();
    std::map<std::string, QWidget*> reached;
    // Eight presses exceed the four commands, leaving room for other stops. The map keeps one
    // entry per command even if the focus comes round again.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        for (const char* key : {"save", "refresh", "print"}) {
            if (focus == viewer.toolButtons()->widgetForAction(viewer.toolButton(key))) {
                reached[key] = focus;
            }
        }
        if (focus == viewer.findChild<QPushButton*>("cmdOK")) {
            reached["OK"] = focus;
        }
    }
    // Has to come before the lookups below, because operator[] would add a null entry for a
    // missing command and raise the count.
    EXPECT_EQ(reached.size(), 4u);

    write("UPDATES.RTF", "{\\rtf1 changed}");
    ASSERT_TRUE(reached["refresh"]);
    reached["refresh"]->setFocus();
    QTest::keyClick(reached["refresh"], Qt::Key_Space);
    EXPECT_EQ(viewer.rtfFile()->toPlainText().toStdString(), "changed");
    std::vector<cDialogUtility::Request> requests;
    // The empty answer names no file; only the number of dialogs opened matters here.
    cDialogUtility::setHandler([&](const cDialogUtility::Request& r) {
        requests.push_back(r);
        return std::string();
    });
    ASSERT_TRUE(reached["save"]);
    reached["save"]->setFocus();
    QTest::keyClick(reached["save"], Qt::Key_Space);
    EXPECT_EQ(requests.size(), 1u);
}

// The chosen name decides the format: .rtf in either case gives rich text, and another or no
// extension gives plain text.
TEST_F(Viewer, SavesRichTextOnlyToRtfNames) {
    show(write("UPDATES.RTF", kRtf));
    std::vector<cDialogUtility::Request> requests;
    std::string answer;
    // The handler reads answer by reference, so each case sets a new path without installing it
    // again.
    cDialogUtility::setHandler([&](const cDialogUtility::Request& r) {
        requests.push_back(r);
        return answer;
    });
    const struct {
        const char* name;
        bool rich;
    } cases[] = {
        {"copy.rtf", true}, {"COPY.RTF", true}, {"copy.txt", false}, {"copy.doc", false}, {"copy", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer = folder.file(c.name);
        viewer.toolButtons_ButtonClick("save");
        const std::string saved = readFileBytes(answer);
        QTextDocument doc;
        // For plain text the reader must refuse the bytes, and the file itself is then compared
        // with the expected text.
        EXPECT_EQ(RtfReader::read(QByteArray::fromStdString(saved), doc), c.rich);
        EXPECT_EQ(c.rich ? doc.toPlainText().toStdString() : saved, "Hello bold world\nsecond");
    }
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].kind, cDialogUtility::Kind::Save);
    EXPECT_EQ(requests[0].title, "Select File to Save to");
    // The file's own name, offered in the home folder rather than the working folder.
    const char* home = std::getenv("HOME");
    EXPECT_EQ(requests[0].startFolder, home && *home ? home : "/");
    EXPECT_EQ(requests[0].initialFile, requests[0].startFolder + "/UPDATES.RTF");
    // An array rather than a pointer, so that sizeof counts the embedded zeros between labels and
    // patterns. Subtracting 1 drops the terminator the compiler adds but keeps the written final
    // \0.
    static const char kFilter[] =
        "Rich Text Files (*.rtf)\0*.rtf\0Text files (*.txt)\0*.txt\0All Files\0*.*\0";
    EXPECT_EQ(requests[0].filter, std::string(kFilter, sizeof kFilter - 1));

    answer = "";
    viewer.toolButtons_ButtonClick("save");
    // The empty answer still opened a dialog: five cases plus this one make six requests.
    EXPECT_EQ(requests.size(), std::size(cases) + 1);
}

TEST_F(Viewer, PrintNeedsAPrinter) {
    frmPrintPreview::setPrinterCheck([] { return false; });
    show(write("a.rtf", kRtf));
    EXPECT_FALSE(viewer.toolButton("print")->isEnabled());
    // The new check takes effect when a file is shown again.
    frmPrintPreview::setPrinterCheck([] { return true; });
    show(write("a.rtf", kRtf));
    EXPECT_TRUE(viewer.toolButton("print")->isEnabled());
}

TEST_F(Viewer, PrintsTheSelectionOrTheWholeDocumentToPdf) {
    // Two hundred paragraphs need more than one page, so the page count tells a printed selection
    // from the whole document.
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 200; ++i) {
        rtf += "Line " + std::to_string(i) + "\\par ";
    }
    show(write("long.rtf", rtf + "}"));
    const struct {
        const char* name;
        bool select;
        bool chooseSelection;
        bool printed;
        bool onePage;
    } cases[] = {
        {"selection chosen", true, true, true, true},
        {"selection not chosen", true, false, true, false},
        {"nothing selected", false, false, true, false},
        {"cancelled", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = folder.file(std::string(c.name) + ".pdf");
        QTextCursor cursor(viewer.rtfFile()->document());
        if (c.select) {
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        }
        viewer.rtfFile()->setTextCursor(cursor);
        bool offered = false;
        // Plays the user: sends the output to a PDF file, answers whether only the selection is
        // wanted, and returns false to cancel.
        frmPrintPreview::setPrintDialog([&](QPrinter& printer, bool hasSelection, bool& selectionChosen) {
            offered = hasSelection;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            selectionChosen = c.chooseSelection;
            return c.printed;
        });
        viewer.toolButtons_ButtonClick("print");
        EXPECT_EQ(offered, c.select);
        if (!c.printed) {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
            continue;
        }
        const int pages = pdfPages(pdf);
        EXPECT_EQ(pages == 1, c.onePage) << pages;
        // Without this, a file with no pages would pass as "not one page" in the line above.
        EXPECT_GE(pages, 1);
        // Printing the whole document drops the selection; printing the selection keeps it.
        EXPECT_EQ(viewer.rtfFile()->textCursor().hasSelection(), c.chooseSelection);
    }
    EXPECT_TRUE(boxes->prompts.empty());

    // A printer that cannot be written to is reported once, after the print.
    frmPrintPreview::setPrintDialog([&](QPrinter& printer, bool, bool&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The parent folders do not exist, so the PDF cannot be created.
        printer.setOutputFileName(QString::fromStdString(folder.file("missing/folder/out.pdf")));
        return true;
    });
    viewer.toolButtons_ButtonClick("print");
    ASSERT_EQ(boxes->prompts.size(), 1u);
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(boxes->prompts[0].rfind("There was a problem while printing.", 0), 0u) << boxes->prompts[0];
}

TEST_F(Viewer, LinksOpenOnlyAsWebAddresses) {
    // The recorder is set up for both schemes, so a count of one below means that the viewer held
    // back the file link.
    UrlRecorder recorder({"https", "file"});
    show(write("a.rtf",
               "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"https://www.korrin.example/\"}{\\fldrslt x}}}"));
    QTextCursor link = viewer.rtfFile()->document()->find("x");
    ASSERT_TRUE(link.charFormat().isAnchor());
    emit viewer.rtfFile()->anchorClicked(QUrl(link.charFormat().anchorHref()));
    emit viewer.rtfFile()->anchorClicked(QUrl("file:///etc/passwd"));
    ASSERT_EQ(recorder.urls.size(), 1u);
    EXPECT_EQ(recorder.urls[0].toString().toStdString(), "https://www.korrin.example/");
}

TEST(UpdateInformation, ShownOnlyWhenTheFileHasContent) {
    AppStation app;
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    TempFolder folder;
    const std::string saved = App().Path;
    // The menu command looks for UPDATES.RTF in this folder, which the test fills in three stages:
    // no file, an empty file, a file with content.
    App().Path = folder.path();
    const std::string path = folder.file("UPDATES.RTF");
    auto stored = [&] {
        return RegistryUtility.ReadString(HKEY_CURRENT_USER, window.SettingsKey, "UpdateInformationFileDate",
                                          "");
    };

    window.mnuUpdateInfo_Click();
    EXPECT_EQ(window.updateViewer(), nullptr);
    std::ofstream(path).close();
    window.mnuUpdateInfo_Click();
    EXPECT_EQ(window.updateViewer(), nullptr);
    EXPECT_EQ(stored(), "");

    std::ofstream(path) << kRtf;
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Set after the content is written, since a later write would renew the time. The fixed
    // 03:02:01 can then be found in the stored setting, whatever form the date takes.
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2020, 5, 4), QTime(3, 2, 1)), QFileDevice::FileModificationTime));
    file.close();
    window.mnuUpdateInfo_Click();
    App().Path = saved;
    ASSERT_NE(window.updateViewer(), nullptr);
    EXPECT_TRUE(window.updateViewer()->isVisible());
    EXPECT_FALSE(window.updateViewer()->isModal());
    EXPECT_EQ(window.updateViewer()->windowTitle().toStdString(), "Tavona Update Information");
    EXPECT_NE(stored().find("03:02:01"), std::string::npos) << stored();
    window.Form_Unload();
}

TEST(UpdateInformation, ShippedFileIsRichText) {
    ensureQtApp(true);
    QFile file(TAVONA_BIN_DIR "/UPDATES.RTF");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextDocument doc;
    // The file must parse as rich text; a plain text file would fail here.
    ASSERT_TRUE(RtfReader::read(file.readAll(), doc));
    EXPECT_TRUE(doc.toPlainText().startsWith("Tavona v3 Voice Hub"));
}

} // namespace
