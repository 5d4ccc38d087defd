#pragma once
// The switches of an unattended install, read once from the command line before any window
// exists. Without a recognised switch the program is the interactive installer as it always was.
#include <string>
#include <vector>

#include "platform/CommandLine.h"

struct TSetupSwitches {
  // /S: no window and no message box; the install runs as Next after acceptance would run it.
  bool Silent = false;
  // /NOSHORTCUTS: an unattended install makes no shortcut.
  bool NoShortcuts = false;
  // /? or /HELP: the usage, and nothing else.
  bool Help = false;
  // /D=folder: the target folder in place of the default; empty when not given.
  std::string Folder;
  // /LOG=file: where the install's steps are written; empty when not given.
  std::string LogFile;
  // Arguments that are none of these, kept for the log.
  std::vector<std::string> Ignored;

  // True when at least one switch was recognised.
  bool Any() const { return Silent || NoShortcuts || Help || !Folder.empty() || !LogFile.empty(); }
};

// Reads the switches, without regard to letter case. /D= is the last switch: it takes the rest of
// the line as it stands (trailing blanks dropped, one pair of quotes around it removed), so a folder
// with spaces needs no quotes.
TSetupSwitches ParseSwitches(const std::vector<TCommandArgument>& arguments);

// The usage text for /?, naming the program as it was started.
std::string UsageText(const std::string& programName);
