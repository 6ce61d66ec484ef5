// Plugs the setup wizard into start-up; compiled into the program only when the wizard is built.
#include "LocalisationFN.h"
#include "SetupWizardSeam.h"
#include "frmSetupWizard.h"

void registerSetupWizard() {
    frmSetupWizard::setLocaleCharsetSource(
        [] { return int32_t{LocalisationFN::processState().LocaleCharset}; });
    installSetupWizard([] {
        frmSetupWizard wizard;
        return wizard.DisplaySetupWizard();
    });
}
