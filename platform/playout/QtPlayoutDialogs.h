#pragma once

#include "platform/playout/PlayoutDialogs.h"

// The playout system's small dialogs as Qt dialogs; install it only where there is a display.
class QtPlayoutDialogs : public PlayoutDialogs {
public:
    std::string chooseProfile(const std::vector<std::string>& names) override;
    bool editLibrarySettings(TavonaSettings& settings) override;
    bool editClipdeckLocations(ClipdeckInterface& clipdeck) override;
    void showDirectorySettings(DirectoryInterface& directory) override;
    std::string chooseDatabase(const std::vector<std::string>& files, const std::string& preferred,
                               QWidget* owner) override;
    bool editStationSettings(StationDatabase& database) override;

    // Widens a small dialog so that its title shows whole in the title bar.
    static void fitTitle(QWidget& dialog);
};
