#pragma once
// The uninstall program's work: it reads the record the install left beside it (uninstall.dat) and
// removes exactly what that names, nothing it guesses: the shortcuts, the files, the registry
// values, the folders the removed files leave empty, then the record, the program's Uninstall key
// and the program itself, and last the folders the install made (its dir lines) once empty.
#include <functional>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

class TUninstallLog;

// The switches, without regard to letter case: /S (no box), /LOG=file, /? or /HELP.
struct TUninstallSwitches {
  bool Silent = false;
  bool Help = false;
  std::string LogFile;
  std::vector<std::string> Ignored;
};
TUninstallSwitches ParseUninstallSwitches(const std::vector<TCommandArgument>& arguments);
std::string UninstallUsageText(const std::string& programName);

enum TUninstallExit : int {
  ueRemoved = 0,        // everything the record names is gone, the program too
  ueNotRun = 1,         // declined at the confirmation box, or no box could be shown
  ueFilesKept = 2,      // a file, shortcut or the program could not be removed; record and key kept
  ueRegistryKept = 4,   // a registry value or the Uninstall key could not be removed; record and key kept
  ueNotOurs = 6,        // uninstall.dat is not a record of ours or cannot be read: nothing removed
  ueNothingToDo = 7,    // no uninstall.dat beside the program (uninstalled already): nothing removed
};

// What the user sees: a question before anything is removed, and the outcome. Neither is called
// with /S; the log gets every text either way.
struct TUninstallPrompts {
  std::function<bool(const std::string& text)> Confirm;
  std::function<void(const std::string& text, bool error)> Tell;
};

// Uninstalls the install whose program is at program (a full path; the record is beside it) and
// returns the exit code. The program's own file is removed last (ScheduleSelfDelete).
int Uninstall(const std::string& program, bool silent, const TUninstallPrompts& prompts, TUninstallLog* log);
