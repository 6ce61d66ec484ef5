#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

// Folder, open and save dialogs. Tests and headless runs install a handler that answers in place of the
// Qt dialogs; it sees the request as the dialog would: the start folder an existing absolute folder and a
// bare initial file name placed in it.
class cDialogUtility {
public:
    enum class Kind { Folder, Open, Save };
    struct Request {
        Kind kind = Kind::Folder;
        std::string title;
        std::string startFolder;
        std::string initialFile;
        // Pairs of description and pattern, each ended by a NUL character.
        std::string filter;
        std::string defaultExtension;
    };
    using Handler = std::function<std::string(const Request&)>;

    // The chosen folder, "" when cancelled.
    std::string BrowseForFolder(QWidget* owner, const std::string& title, const std::string& startFolder,
                                bool newFolderButton = true, int32_t flags = 0);
    // The chosen path, "" when cancelled.
    std::string ShowOpenDialog(QWidget* owner, const std::string& initialFolder, const std::string& filter,
                               const std::string& initialFile, const std::string& defaultExtension, int32_t flags,
                               const std::string& title);
    std::string ShowSaveDialog(QWidget* owner, const std::string& initialFolder, const std::string& filter,
                               const std::string& initialFile, const std::string& defaultExtension, int32_t flags,
                               const std::string& title);

    // An empty handler restores the Qt dialogs.
    static void setHandler(Handler handler);

private:
    std::string run(QWidget* owner, const Request& request);
};

extern thread_local cDialogUtility DialogUtility;
