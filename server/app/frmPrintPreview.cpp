/*
 * Shows a rich text or plain text file in a dialog from which it can be refreshed, printed or
 * saved under another name. DisplayFile stores the path and loads the text, and the tool buttons
 * then work on that path or on the loaded document. Modal and modeless showings share the same
 * clean-up, which empties the window once it closes, so one object can be shown again with another
 * file. The print dialog and the printer check can be replaced for the whole program, and a mutex
 * guards both replacements.
 */
#include "server/app/frmPrintPreview.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cDialogUtility.h"
#include "platform/utility/cFileUtility.h"
#include "server/app/ProgramLinks.h"
#include "server/app/RtfReader.h"
#include "server/app/RtfWriter.h"
#include "server/general/krGeneral.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QVBoxLayout>

#include <mutex>

namespace {

// "Printer error", the number a failed print is reported with.
constexpr int32_t kPrinterError = 482;

// Held just long enough to set or copy one of the two functions below. Calling them under the lock
// would block the setters for as long as a print dialog is open.
std::mutex g_mutex;
frmPrintPreview::PrintDialog g_printDialog;
std::function<bool()> g_printerCheck;

bool printerInstalled() {
    std::function<bool()> check;
    {
        std::lock_guard lock(g_mutex);
        check = g_printerCheck;
    }
    return check ? check() : !QPrinterInfo::availablePrinters().isEmpty();
}

// A selection is offered, and preselected, when the text has one. On a cancel selectionChosen is
// left as the caller set it.
bool qtPrintDialog(QWidget* owner, QPrinter& printer, bool hasSelection, bool& selectionChosen) {
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle("Print Document");
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
    if (hasSelection) {
        dialog.setPrintRange(QAbstractPrintDialog::Selection);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    selectionChosen = dialog.printRange() == QAbstractPrintDialog::Selection;
    return true;
}

QIcon printerIcon() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(0xB0, 0xB0, 0xB0));
    p.drawRect(1, 6, 13, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 7, 4);
    return QIcon(picture);
}

// Text that is not rich text: UTF-8 when it reads as such, Windows-1252 otherwise.
QString plainTextOf(const QByteArray& data) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts when its result is turned into a QString, so hasError is asked after
    // this line. A Windows-1252 "é" is the single byte E9, which before a plain letter is invalid
    // UTF-8 and leads to the second reading.
    QString text = utf8(data);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromStdString(AnsiText::toUtf8(std::string_view(data.constData(), data.size())));
}

} // namespace

frmPrintPreview::frmPrintPreview(QWidget* owner) : QDialog(owner) {
    setObjectName("frmPrintPreview");
    setWindowTitle("Print Preview");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(twipsToPixels(9315), twipsToPixels(5505));

    m_toolButtons = new QToolBar(this);
    m_toolButtons->setObjectName("toolButtons");
    m_toolButtons->setIconSize(QSize(16, 16));
    // The click handler keeps the key as a bare pointer, so keys have to be string literals or
    // otherwise outlive the window. The key is also the action's object name, by which toolButton
    // finds it.
    auto addButton = [this](const char* separatorKey, const char* key, const QIcon& icon, const char* tip) {
        m_toolButtons->addSeparator()->setObjectName(separatorKey);
        QAction* action = m_toolButtons->addAction(icon, tip);
        action->setObjectName(key);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, [this, key] { toolButtons_ButtonClick(key); });
        // A tool bar's buttons take no focus by default; here they are the window's commands, so Tab
        // reaches them and Space presses them.
        m_toolButtons->widgetForAction(action)->setFocusPolicy(Qt::TabFocus);
        return action;
    };
    addButton("savesep", "save", style()->standardIcon(QStyle::SP_DialogSaveButton), "Save this information");
    QAction* refresh = addButton("refreshsep", "refresh", style()->standardIcon(QStyle::SP_BrowserReload),
                                 "Refresh this Information");
    refresh->setStatusTip("Refreshes the display based on the search criteria.");
    addButton("printsep", "print", printerIcon(), "Print this information");

    m_cmdOK = new QPushButton("OK", this);
    m_cmdOK->setObjectName("cmdOK");
    m_cmdOK->setDefault(true);
    m_cmdOK->setAutoDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    m_rtfFile = new QTextBrowser(this);
    m_rtfFile->setObjectName("rtfFile");
    // With its own link handling on, the browser would load a clicked link in place of the shown
    // file.
    m_rtfFile->setOpenLinks(false);
    m_rtfFile->setOpenExternalLinks(false);
    connect(m_rtfFile, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { ProgramLinks::openUrl(url); });

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_toolButtons, 1);
    top->addWidget(m_cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_rtfFile, 1);
}

frmPrintPreview::~frmPrintPreview() = default;

void frmPrintPreview::setPrintDialog(PrintDialog dialog) {
    std::lock_guard lock(g_mutex);
    g_printDialog = std::move(dialog);
}

void frmPrintPreview::setPrinterCheck(std::function<bool()> check) {
    std::lock_guard lock(g_mutex);
    g_printerCheck = std::move(check);
}

// Returns null for a key no button has; the names are matched with their case, unlike in
// toolButtons_ButtonClick.
QAction* frmPrintPreview::toolButton(const std::string& key) const {
    return m_toolButtons->findChild<QAction*>(QString::fromStdString(key));
}

void frmPrintPreview::DisplayFile(const std::string& Filename, const std::string& Caption, int16_t Modal,
                                  bool& Floating) {
    DebugLog("Start frmPrintPreview::DisplayFile", dbmNormal, krIndent);
    // A negative length means there is no such file, and the window keeps what it had. An empty
    // file has length 0 and is shown as an empty page.
    if (FileUtility.FileLength(Filename) < 0) {
        DebugLog("Exit frmPrintPreview::DisplayFile (no such file)", dbmNormal, krOutdent);
        return;
    }
    // Qt hides a visible window when its flags change; the exec or show below brings it back.
    setWindowFlag(Qt::WindowStaysOnTopHint, Floating);
    m_filePath = Filename;
    setWindowTitle(QString::fromStdString(Caption.empty() ? "Print Preview - " + Filename : Caption));

    // A third of the free height above the window, centred across.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        // With 600 pixels of free height, 200 go above the window and 400 below.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 3);
    }
    toolButton("print")->setEnabled(printerInstalled());
    loadFile();
    // Logged before exec, which returns when the dialog closes, so the log's indentation is not
    // held open meanwhile.
    DebugLog("End frmPrintPreview::DisplayFile", dbmNormal, krOutdent);
    if (Modal == 1) {
        exec();
        // Closing has already emptied the window through done; the second call finds nothing left
        // to clear.
        unloadWindow();
    } else {
        setModal(false);
        show();
        raise();
    }
}

void frmPrintPreview::loadFile() {
    // Cleared first, so a file that has since gone or can't be opened leaves an empty page, not
    // the old text.
    m_rtfFile->clear();
    if (FileUtility.FileLength(m_filePath) > 0) {
        QFile file(QString::fromStdString(m_filePath));
        if (file.open(QIODevice::ReadOnly)) {
            const RtfReader::Limits limits;
            // One byte past the limit tells a file that is too big for rich text.
            const QByteArray data = file.read(static_cast<qint64>(limits.maxBytes) + 1);
            if (!RtfReader::read(data, *m_rtfFile->document(), limits)) {
                // setPlainText replaces whatever the reader had put into the document before it
                // gave up. The extra byte is cut off again here.
                m_rtfFile->setPlainText(plainTextOf(data.left(static_cast<qsizetype>(limits.maxBytes))));
            }
        }
    }
    // Puts the view at the top with nothing selected, also after a refresh.
    QTextCursor start(m_rtfFile->document());
    m_rtfFile->setTextCursor(start);
}

void frmPrintPreview::toolButtons_ButtonClick(const std::string& key) {
    const std::string k = AnsiText::lower(key);
    if (k == "refresh") {
        loadFile();
    } else if (k == "print") {
        printDocument();
    } else if (k == "save") {
        saveDocument();
    }
}

void frmPrintPreview::printDocument() {
    PrintDialog dialog;
    {
        std::lock_guard lock(g_mutex);
        dialog = g_printDialog;
    }
    // This is a copy of the view's cursor, so clearing its selection shows in the window only
    // after setTextCursor.
    QTextCursor cursor = m_rtfFile->textCursor();
    const bool hasSelection = cursor.hasSelection();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    bool selectionChosen = false;
    const bool chosen = dialog ? dialog(printer, hasSelection, selectionChosen)
                               : qtPrintDialog(this, printer, hasSelection, selectionChosen);
    if (!chosen) {
        return;
    }
    // From here on the cursor has a selection just when there was one and the dialog chose it,
    // which is what the choice of text below tests.
    if (!selectionChosen || !hasSelection) {
        cursor.clearSelection();
        m_rtfFile->setTextCursor(cursor);
    }
    // A separate document, so the print font does not change the one on screen. Courier applies
    // where the text names no font of its own.
    QTextDocument printed;
    printed.setDefaultFont(QFont("Courier"));
    QTextCursor(&printed).insertFragment(
        cursor.hasSelection() ? cursor.selection() : QTextDocumentFragment(m_rtfFile->document()));
    printed.print(&printer);
    if (printer.printerState() == QPrinter::Error) {
        Err() = {kPrinterError, "Printer error", "frmPrintPreview"};
        ReportError("while printing.", kPrinterError, false);
    }
}

void frmPrintPreview::saveDocument() {
    // Captions and patterns alternate, each ended by a zero character. They are joined as
    // std::string pieces because a literal converted to a string would stop at its first zero.
    const std::string filter = std::string("Rich Text Files (*.rtf)") + '\0' + "*.rtf" + '\0' +
                               "Text files (*.txt)" + '\0' + "*.txt" + '\0' + "All Files" + '\0' + "*.*" +
                               '\0';
    const std::string target = DialogUtility.ShowSaveDialog(
        this, "", filter, FileUtility.FileNameOf(m_filePath), "", 4, "Select File to Save to");
    if (target.empty()) {
        return;
    }
    // The extension decides the format, in any case: "a.RTF" is written as rich text, while
    // "a.txt" or a name without an extension gets the plain text in UTF-8. The source is the
    // loaded document, not the file on disk.
    const QByteArray data = AnsiText::lower(FileUtility.FileExtension(target)) == "rtf"
                                ? RtfWriter::write(*m_rtfFile->document())
                                : m_rtfFile->document()->toPlainText().toUtf8();
    // QSaveFile writes to a temporary file and replaces the target at commit, so an existing file
    // is not left half written. m_filePath stays as it is: a refresh still reads the file first
    // shown.
    QSaveFile file(QString::fromStdString(target));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(data);
        file.commit();
    }
}

// One closing can run this more than once, so its steps have to stay harmless when repeated.
void frmPrintPreview::unloadWindow() {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    m_filePath.clear();
    m_rtfFile->clear();
}

void frmPrintPreview::done(int result) {
    // The dialog is hidden first, so the text is not seen vanishing.
    QDialog::done(result);
    unloadWindow();
}

void frmPrintPreview::closeEvent(QCloseEvent* event) {
    // For a visible dialog the base class goes through reject and so through done, which already
    // empties the window; the call below also covers a close that skips that path.
    QDialog::closeEvent(event);
    unloadWindow();
}
