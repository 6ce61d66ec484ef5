// Plugs the setup wizard into start-up; compiled into the program only when the wizard is built.
#include "server/app/SetupWizardSeam.h"
#include "server/app/wizard/frmSetupWizard.h"
#include "widgets/localisation/LocalisationFN.h"

void registerSetupWizard() {
    frmSetupWizard::setLocaleCharsetSource(
        [] { return int32_t{LocalisationFN::processState().LocaleCharset}; });
    installSetupWizard([] {
        frmSetupWizard wizard;
        return wizard.DisplaySetupWizard();
    });
}
