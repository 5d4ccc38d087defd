#pragma once
// Start-up of the installer, shared by the program entry and the tests.
#include "app/SetupSwitches.h"

class TInstallLog;

// The exit codes of a run with switches. A run without a recognised switch keeps the interactive
// program's own exit status.
enum TExitCode : int {
  ecInstalled = 0,
  ecNotRun = 1,            // the install command did not reach an outcome
  ecCopyFailed = 2,        // stCopyFailed
  ecLanguageFailed = 3,    // stLanguageFailed
  ecRegistryFailed = 4,    // stRegistryFailed
  ecFolderNotCreated = 5,  // the target folder could not be created
  ecDamaged = 6,           // the installer's own windows could not be built from it
};

// Initialises the application (COM included), creates Form2, Form3, FormLicencja and
// FormLicencjaE in this order, hidden, and runs the message loop until Form2 closes. Needs a
// TApplication and a view; a form that cannot be built raises to the caller. The switches' folder
// and log are handed to Form2 before its window is first shown.
void RunSetup(const TSetupSwitches& switches = {}, TInstallLog* log = nullptr);

// The install of /S: the same forms, created hidden with no view, the show event of Form2, then the
// install command as Next runs it. Every message box goes to the log (when there is one) instead of
// the screen. Needs no TApplication; returns the exit code.
int RunUnattended(const TSetupSwitches& switches, TInstallLog* log);
