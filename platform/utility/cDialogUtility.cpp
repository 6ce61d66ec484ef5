/*
 * Packs the browse, open and save calls into one Request and answers it from an installed handler
 * or from the Qt file dialogs. The start folder and the initial file are settled in run before
 * that choice, so a handler and Qt get the same resolved paths. The handler is one for the whole
 * process and guarded by a mutex, while DialogUtility is one object per thread.
 */
#include "platform/utility/cDialogUtility.h"

#include <QFileDialog>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <mutex>

thread_local cDialogUtility DialogUtility;

namespace {

std::mutex g_mutex;
cDialogUtility::Handler g_handler;

// "All Files (*.*)" NUL "*.*" NUL becomes "All Files (*)".
QString qtFilterOf(const std::string& filter) {
    // Descriptions and patterns alternate, so the parts are read in twos. The empty piece behind
    // the last NUL is skipped, and a description without a pattern is left out.
    QStringList parts = QString::fromStdString(filter).split(QChar(0), Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.txt;*.log" becomes "*.txt *.log". A "*.*" left as it
        // is would demand a dot in the name.
        patterns.replace("*.*", "*").replace(';', ' ');
        out << parts[i].section('(', 0, 0).trimmed() + " (" + patterns + ")";
    }
    return out.join(";;");
}

// A dialog opens where the value it changes is, else at the nearest folder above that still exists, else in
// the home folder; never in the working folder, which means nothing to the operator.
std::string startFolderFor(const std::string& folder) {
    std::error_code ec;
    // Only an absolute path is walked up; an empty or relative one goes straight to the home
    // folder.
    if (!folder.empty() && folder.front() == '/') {
        for (std::filesystem::path p(folder); !p.empty(); p = p.parent_path()) {
            if (std::filesystem::is_directory(p, ec)) {
                return p.string();
            }
            // The root is its own parent, so without this test the loop would not end there.
            if (p == p.parent_path()) {
                break;
            }
        }
    }
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

} // namespace

void cDialogUtility::setHandler(Handler handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

std::string cDialogUtility::run(QWidget* owner, const Request& given) {
    Request request = given;
    request.startFolder = startFolderFor(request.startFolder);
    // Has to follow startFolderFor, because a relative name is placed in the folder resolved
    // there.
    if (!request.initialFile.empty() && request.initialFile.front() != '/') {
        request.initialFile = request.startFolder + "/" + request.initialFile;
    }
    Handler handler;
    {
        // The handler is copied under the lock and called outside it, so it may itself call
        // setHandler without a deadlock.
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler) {
        return handler(request);
    }
    const QString title = QString::fromStdString(request.title);
    QString start = QString::fromStdString(request.startFolder);
    // Qt takes one path for both the folder to open and the name to preselect.
    if (!request.initialFile.empty()) {
        start = QString::fromStdString(request.initialFile);
    }
    QString chosen;
    switch (request.kind) {
    case Kind::Folder:
        chosen = QFileDialog::getExistingDirectory(owner, title, start);
        break;
    case Kind::Open:
        chosen = QFileDialog::getOpenFileName(owner, title, start, qtFilterOf(request.filter));
        break;
    case Kind::Save:
        chosen = QFileDialog::getSaveFileName(owner, title, start, qtFilterOf(request.filter));
        // The empty test comes first so that a cancelled dialog stays "" and does not turn into a
        // bare extension.
        if (!chosen.isEmpty() && !request.defaultExtension.empty() && !chosen.contains('.')) {
            chosen += "." + QString::fromStdString(request.defaultExtension);
        }
        break;
    }
    return chosen.toStdString();
}

std::string cDialogUtility::BrowseForFolder(QWidget* owner, const std::string& title, const std::string& startFolder,
                                            bool /*newFolderButton*/, int32_t /*flags*/) {
    return run(owner, {Kind::Folder, title, startFolder, {}, {}, {}});
}

std::string cDialogUtility::ShowOpenDialog(QWidget* owner, const std::string& initialFolder,
                                           const std::string& filter, const std::string& initialFile,
                                           const std::string& defaultExtension, int32_t /*flags*/,
                                           const std::string& title) {
    return run(owner, {Kind::Open, title, initialFolder, initialFile, filter, defaultExtension});
}

std::string cDialogUtility::ShowSaveDialog(QWidget* owner, const std::string& initialFolder,
                                           const std::string& filter, const std::string& initialFile,
                                           const std::string& defaultExtension, int32_t /*flags*/,
                                           const std::string& title) {
    return run(owner, {Kind::Save, title, initialFolder, initialFile, filter, defaultExtension});
}
