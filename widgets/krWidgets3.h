#pragma once

// What hosts of the krWidgets3 library see: its interfaces, records, enumerations and events, one header per
// interface (widgets/interfaces/). Hosts create the classes by ProgID (ComHost / CreateObject) and never link
// the library: a second copy of its code would bring a second shared renderer per thread. A control object
// also offers IDrawnControl, through which a container (cControlHostWidget, cHeadlessSite) hosts it. Members
// throw ComError where they fail.

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/IDrawnControl.h"
#include "platform/controlhost/IWallClockUser.h"
#include "platform/controlhost/cDataObject.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/raster/RasterImage.h"
#include "platform/raster/tyRECT.h"
#include "platform/utility/tyDateTime.h"
#include "widgets/interfaces/_cAutoPlay.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"
#include "widgets/interfaces/_cProfiles.h"
#include "widgets/interfaces/_cWizardPage.h"
#include "widgets/interfaces/_uAnimatedGif.h"
#include "widgets/interfaces/_uClockStrip.h"
#include "widgets/interfaces/_uDateRange.h"
#include "widgets/interfaces/_uHoverButton.h"
#include "widgets/interfaces/_uPanel3.h"
#include "widgets/interfaces/_uSplitPanel.h"
#include "widgets/interfaces/_uStatus.h"
#include "widgets/interfaces/_uTabStrip3.h"
#include "widgets/interfaces/_uWizard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace krWidgets3 {

inline constexpr const char* LibraryName = "krWidgets3";

} // namespace krWidgets3
