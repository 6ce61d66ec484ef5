#include "server/app/MainWindowLayout.h"

#include <algorithm>
#include <cmath>

MainWindowLayout::Result MainWindowLayout::compute(const Input& in, bool statusShown) {
    Result r;
    // The user rows start below the frame's caption and keep their designed spacing, or more where the
    // font's rows are taller; the panel grows to hold them.
    const int32_t rowHeight = std::max(255, in.userRowHeight);
    const int32_t firstRow = std::max(360, in.frameTitleHeight + 60);
    const int32_t secondRow = firstRow + std::max(360, rowHeight + 105);
    const int32_t panelHeight = std::max({in.currentUserPanelHeight, secondRow + rowHeight + 360 + 180,
                                          secondRow + in.statusButtonHeight + 60 + 180});
    r.pnlCurrentUserInfo = {120, 120, in.innerWidth - 240, panelHeight};
    const Rect& user = r.pnlCurrentUserInfo;
    r.fraCurrentUser = {120, 60, user.width - 240, user.height - 180};

    r.picPrg = {120, in.innerHeight - 120 - in.progressHeight, user.width - in.cancelWidth - 60,
                in.progressHeight};
    r.cmdCancel = {r.picPrg.left + r.picPrg.width + 60, r.picPrg.top, in.cancelWidth, r.picPrg.height};

    const int32_t historyTop = user.top + user.height + 120;
    // The label's width is the history panel's, which does not depend on the label.
    r.lblCurrentFile = {120, r.picPrg.top - 30 - in.currentFileHeight, user.width, in.currentFileHeight};
    const int32_t historyBottom = in.ProgressRowOpen ? r.lblCurrentFile.top - 60 : in.innerHeight - 120;
    r.pnlHistory = {120, historyTop, user.width, historyBottom - historyTop};

    r.fraHistory = {120, 60, r.pnlHistory.width - 240, r.pnlHistory.height - 180};
    const int32_t listTop = std::max(240, in.frameTitleHeight + 30);
    r.lvwHistory = {120, listTop, r.fraHistory.width - 240, r.fraHistory.height - listTop - 120};
    // The designed 1800 twips, widened where the font's time text would be cut.
    r.timeColumnWidth = std::max(1800, in.timeTextWidth);
    r.eventColumnWidth =
        r.lvwHistory.width - r.timeColumnWidth - static_cast<int32_t>(std::lround(24 * in.twipsPerPixel));

    r.cmdCmdStatus = {r.fraCurrentUser.width - in.statusButtonWidth - 60,
                      r.fraCurrentUser.height - in.statusButtonHeight - 60, in.statusButtonWidth,
                      in.statusButtonHeight};

    const int32_t captionWidth = std::max(1335, in.userCaptionWidth);
    const int32_t valueLeft = 240 + captionWidth + 105;
    const int32_t fullWidth = std::max(0, r.fraCurrentUser.width - valueLeft - 120);
    r.lblUsername = {240, firstRow, captionWidth, rowHeight};
    r.lblCurrentUser = {valueLeft, firstRow, fullWidth, rowHeight};
    r.lblConnectedAt = {240, secondRow, captionWidth, rowHeight};
    r.lblConnectTime = {valueLeft, secondRow,
                        statusShown ? std::max(0, r.cmdCmdStatus.left - valueLeft - 60) : fullWidth,
                        rowHeight};
    return r;
}
