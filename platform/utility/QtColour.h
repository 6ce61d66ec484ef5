#pragma once

// Header-only, for code that already links Qt Gui: the utility library itself needs only Qt Core.
#include "platform/utility/cGeneralUtility.h"

#include <QColor>

// An OLE colour (system colours included) as Qt's colour.
inline QColor QtColour(int32_t oleColour) {
    const int32_t rgb = GeneralUtility.TranslateColour(oleColour);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
