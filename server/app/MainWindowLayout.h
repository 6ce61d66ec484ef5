#pragma once

#include <cstdint>

// Where the main window's controls go, in twips. One pure function of the window's inner size and the sizes
// its controls keep, so the resize handler and the tests compute the same thing.
class MainWindowLayout {
public:
    struct Rect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const Rect&) const = default;
    };

    // The window's inner size and the sizes the controls keep as designed.
    struct Input {
        int32_t innerWidth = 0;
        int32_t innerHeight = 0;
        bool ProgressRowOpen = false;
        int32_t currentUserPanelHeight = 1515;
        int32_t progressHeight = 255;    // picPrg
        int32_t cancelWidth = 915;       // cmdCancel
        int32_t currentFileHeight = 255; // lblCurrentFile
        int32_t statusButtonWidth = 2415;
        int32_t statusButtonHeight = 375;
        double twipsPerPixel = 15.0;
        // What the time text needs in the list's font: the time column is never narrower.
        int32_t timeTextWidth = 0;
        // What the desktop's font needs, never less than designed: the frames' captions, the user rows'
        // height and the width of their captions ("Username:", "Connected at:").
        int32_t frameTitleHeight = 0;
        int32_t userRowHeight = 255;
        int32_t userCaptionWidth = 1335;
    };

    // Frames are placed inside their panels, the list inside its frame and the status button inside its
    // frame; the rest inside the window.
    struct Result {
        Rect pnlCurrentUserInfo;
        Rect fraCurrentUser;
        Rect picPrg;
        Rect cmdCancel;
        Rect lblCurrentFile;
        Rect pnlHistory;
        Rect fraHistory;
        Rect lvwHistory;
        int32_t timeColumnWidth = 0;
        int32_t eventColumnWidth = 0;
        Rect cmdCmdStatus;
        // Inside fraCurrentUser: the captions and, beside them, the user's name and connection time; each
        // value runs to the frame's edge (the time to a shown status button, which showStatus tells).
        Rect lblUsername;
        Rect lblCurrentUser;
        Rect lblConnectedAt;
        Rect lblConnectTime;
    };

    static Result compute(const Input& in, bool statusShown = false);
};
