/*
 * Keeps a single wizard entry; installing again replaces it, nullptr clears it.
 */
#include "server/app/SetupWizardSeam.h"

namespace {
SetupWizardEntry g_entry = nullptr;
}

void installSetupWizard(SetupWizardEntry entry) {
    g_entry = entry;
}

bool DisplaySetupWizard() {
    return g_entry ? g_entry() : false;
}
