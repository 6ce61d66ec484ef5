#pragma once

#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdPicture.h"

namespace krWidgets3 {

// The wizard's three design pictures, drawn by the library so it needs no resource files: 256-colour bitmaps
// of the sizes the wizard's layout was made for.
enum class WizardPicture {
    PageIcon,     // 45 x 45, the headline band's default icon
    StartBanner,  // 132 x 297, the welcome page's side banner
    FinishBanner, // 158 x 201, the finish page's side banner
};

// A new picture object of the design picture: each control gets its own.
ComPtr<_StdPicture> WizardDesignPicture(WizardPicture which);
// The design picture as a property bag keeps it: the fixed default its property is written against.
const PropertyBytes& WizardDesignBytes(WizardPicture which);

} // namespace krWidgets3
