/*
 * Holds the one presenter through which the program reaches its dialogs, together with base
 * answers that need no display: a choice is made only when it is clear, and an edit counts as not
 * confirmed.
 */
#include "platform/playout/PlayoutDialogs.h"

#include "platform/utility/AnsiText.h"

namespace {

// Created on first use and returned by reference, so install can replace the pointer itself.
std::shared_ptr<PlayoutDialogs>& installed() {
    static std::shared_ptr<PlayoutDialogs> presenter = std::make_shared<PlayoutDialogs>();
    return presenter;
}

} // namespace

std::string PlayoutDialogs::chooseProfile(const std::vector<std::string>& names) {
    return names.size() == 1 ? names.front() : "";
}

bool PlayoutDialogs::editLibrarySettings(TavonaSettings&) {
    return false;
}

bool PlayoutDialogs::editClipdeckLocations(ClipdeckInterface&) {
    return false;
}

void PlayoutDialogs::showDirectorySettings(DirectoryInterface&) {}

std::string PlayoutDialogs::chooseDatabase(const std::vector<std::string>& files,
                                           const std::string& preferred, QWidget*) {
    for (const auto& f : files) {
        // An empty preference is skipped. The match ignores case and returns the list's own
        // spelling: preferring "main.db" can give "Main.db".
        if (!preferred.empty() && AnsiText::equalNoCase(f, preferred)) {
            return f;
        }
    }
    return files.size() == 1 ? files.front() : "";
}

bool PlayoutDialogs::editStationSettings(StationDatabase&) {
    return false;
}

// The reference does not keep the presenter alive; do not hold it across a call of install.
PlayoutDialogs& PlayoutDialogs::current() {
    return *installed();
}

void PlayoutDialogs::install(std::shared_ptr<PlayoutDialogs> presenter) {
    installed() = presenter ? std::move(presenter) : std::make_shared<PlayoutDialogs>();
}
