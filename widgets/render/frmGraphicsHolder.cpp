/*
 * Fills the original and render picture sets from the one shared template instance, so both start
 * out equal.
 */
#include "widgets/render/frmGraphicsHolder.h"

#include "widgets/render/GraphicsTemplates.h"

frmGraphicsHolder::frmGraphicsHolder() {
    const GraphicsTemplates& templates = GraphicsTemplates::Instance();
    picOriginalPanels = picRenderPanels = templates.Panels;
    picOriginalTabs = picRenderTabs = templates.Tabs;
    picOriginalWave = picRenderWave = templates.Wave;
    picLogo = templates.Logo;
}
