#include "server/app/MainWindowLayout.h"

#include <algorithm>
#include <cmath>

MainWindowLayout::Result MainWindowLayout::compute(const Input& in) {
    Result r;
    r.pnlCurrentUserInfo = {120, 120, in.innerWidth - 240, in.currentUserPanelHeight};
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
    r.lvwHistory = {120, 240, r.fraHistory.width - 240, r.fraHistory.height - 360};
    // The designed 1800 twips, widened where the font's time text would be cut.
    r.timeColumnWidth = std::max(1800, in.timeTextWidth);
    r.eventColumnWidth =
        r.lvwHistory.width - r.timeColumnWidth - static_cast<int32_t>(std::lround(24 * in.twipsPerPixel));

    r.cmdCmdStatus = {r.fraCurrentUser.width - in.statusButtonWidth - 60,
                      r.fraCurrentUser.height - in.statusButtonHeight - 60, in.statusButtonWidth,
                      in.statusButtonHeight};
    return r;
}
