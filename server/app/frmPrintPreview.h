#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QPrinter;
class QPushButton;
class QTextBrowser;
class QToolBar;

// Shows a rich-text or plain-text file and lets the operator reload, print or save it; the program shows
// its update information in it.
class frmPrintPreview : public QDialog {
public:
    explicit frmPrintPreview(QWidget* owner = nullptr);
    ~frmPrintPreview() override;

    // Modal: 1 modal, 0 modeless. Floating keeps the window above the others.
    void DisplayFile(const std::string& Filename, const std::string& Caption, int16_t Modal, bool& Floating);
    // The tool bar's buttons by key: "save", "refresh", "print"; other keys do nothing.
    void toolButtons_ButtonClick(const std::string& key);

    // The printer dialog: sets up the printer and tells whether only the selection is to print (offered
    // when there is one); false when cancelled. Tests and headless runs install their own.
    using PrintDialog = std::function<bool(QPrinter& printer, bool hasSelection, bool& selectionChosen)>;
    static void setPrintDialog(PrintDialog dialog);
    // Whether a printer is installed; an empty function asks the system.
    static void setPrinterCheck(std::function<bool()> check);

    // For tests.
    QTextBrowser* rtfFile() const { return m_rtfFile; }
    QAction* toolButton(const std::string& key) const;
    QToolBar* toolButtons() const { return m_toolButtons; }
    const std::string& filePath() const { return m_filePath; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadFile();
    void printDocument();
    void saveDocument();
    void unloadWindow();

    QToolBar* m_toolButtons = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QTextBrowser* m_rtfFile = nullptr;
    std::string m_filePath;
};
