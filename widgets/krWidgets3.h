#pragma once

// What hosts of the krWidgets3 library see: its interfaces, records, enumerations and events, one header per
// interface (widgets/interfaces/). Hosts create the classes by ProgID (ComHost / CreateObject) and never link
// the library: a second copy of its code would bring a second shared renderer per thread. A control object
// also offers IDrawnControl, through which a container (cControlHostWidget, cHeadlessSite) hosts it. Members
// throw ComError where they fail.

#include "ComPtr.h"
#include "Event.h"
#include "IDrawnControl.h"
#include "IWallClockUser.h"
#include "RasterImage.h"
#include "_cAutoPlay.h"
#include "_cGraphicsRenderer.h"
#include "_cProfiles.h"
#include "_cWizardPage.h"
#include "_uAnimatedGif.h"
#include "_uClockStrip.h"
#include "_uDateRange.h"
#include "_uHoverButton.h"
#include "_uPanel3.h"
#include "_uSplitPanel.h"
#include "_uStatus.h"
#include "_uTabStrip3.h"
#include "_uWizard.h"
#include "cDataObject.h"
#include "cStdFont.h"
#include "cStdPicture.h"
#include "tyDateTime.h"
#include "tyRECT.h"

#include <cstdint>
#include <string>
#include <vector>

namespace krWidgets3 {

inline constexpr const char* LibraryName = "krWidgets3";

} // namespace krWidgets3
