/*
 * Starts a holder from the process-wide templates: each untinted picture and its recoloured twin
 * begin alike; the logo has no twin.
 */
#include "widgets/renderer/frmGraphicsHolder.h"

#include "widgets/renderer/GraphicsTemplates.h"

frmGraphicsHolder::frmGraphicsHolder() {
    const GraphicsTemplates& templates = GraphicsTemplates::Instance();
    picOriginalPanels = picRenderPanels = templates.Panels;
    picOriginalTabs = picRenderTabs = templates.Tabs;
    picOriginalWave = picRenderWave = templates.Wave;
    picLogo = templates.Logo;
}
