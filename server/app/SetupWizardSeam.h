#pragma once

// The setup wizard is built in its own target (server/app/wizard) and plugs in here: its registerSetupWizard
// installs the function that shows it. Without one the wizard cannot be shown, which start-up treats as a
// wizard that was not completed.
using SetupWizardEntry = bool (*)();

void installSetupWizard(SetupWizardEntry entry);
// True when the wizard was finished; false when it was cancelled, could not start or is not installed.
bool DisplaySetupWizard();

// Defined by the wizard's target; the program calls it at start-up when that target is built in.
void registerSetupWizard();
