// The library's module: its creatable classes and the four exported entry points.
#include "platform/com/ComModule.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRegistration.h"
#include "widgets/animatedgif/uAnimatedGif.h"
#include "widgets/krWidgets3.h"
#include "widgets/panel/uPanel3.h"
#include "widgets/renderer/cGraRendSvcObject.h"
#include "widgets/splitpanel/uSplitPanel.h"
#include "widgets/statusbar/uStatus.h"
#include "widgets/tabstrip/uTabStrip3.h"
// The clock strip and its auto-play item.
#include "widgets/clockstrip/cAutoPlay.h"
#include "widgets/clockstrip/uClockStrip.h"

#include "widgets/daterange/uDateRange.h"
// The hover button.
#include "widgets/hoverbutton/uHoverButton.h"
// The wizard and its page record.
#include "widgets/dialogs/cWizardPage.h"
#include "widgets/dialogs/uWizard.h"

#include "widgets/dialogs/cProfiles.h"

namespace {

using namespace krWidgets3;

// Pairs a class name with a function that makes a new object on each call. T must derive from
// IDrawnControl; the table entries written out by hand ask for IUnknown through query instead.
template <typename T> ComModule::Class creatable(const char* name) {
    return {name, [] {
                // Where T inherits IUnknown through more than one interface, a direct cast would
                // be ambiguous, so the way through IDrawnControl picks one base. The temporary
                // from MakeObject lives to the end of the full expression, so the raw pointer is
                // still valid when the ComPtr is built from it.
                return ComPtr<IUnknown>(
                    static_cast<IUnknown*>(static_cast<IDrawnControl*>(MakeObject<T>().get())));
            }};
}

// The table is a function-local static, built once on the first call even when threads arrive
// together. Entries hold only the name after the dot: LibraryName and "uPanel3" correspond to
// Panel3ProgId, "krWidgets3.uPanel3", so a name changed here must change in its interface header
// too.
const ComModule& module() {
    static const ComModule instance(
        LibraryName, {
                         creatable<uPanel3>("uPanel3"),
                         creatable<uStatus>("uStatus"),
                         creatable<uTabStrip3>("uTabStrip3"),
                         creatable<uSplitPanel>("uSplitPanel"),
                         {"cGraRendSvc",
                          [] { return ComPtr<IUnknown>(MakeObject<cGraRendSvcObject>().query<IUnknown>()); }},
                         // The clock strip and its auto-play item.
                         creatable<uClockStrip>("uClockStrip"),
                         {"cAutoPlay", [] { return ComPtr<IUnknown>(MakeObject<cAutoPlay>().query<IUnknown>()); }},

                         creatable<uDateRange>("uDateRange"),
                         creatable<uAnimatedGif>("uAnimatedGif"),
                         // The hover button.
                         creatable<uHoverButton>("uHoverButton"),
                         // The wizard and its page record.
                         creatable<uWizard>("uWizard"),
                         {"cWizardPage",
                          [] { return ComPtr<IUnknown>(MakeObject<cWizardPage>().query<IUnknown>()); }},

                         {"cProfiles", [] { return ComPtr<IUnknown>(MakeObject<cProfiles>().query<IUnknown>()); }},
                     });
    return instance;
}

} // namespace

COM_MODULE_ENTRY_POINTS(module)
