#pragma once
// A program that removes its own file, as an uninstall program does as its last step.
#include <string>
#include <vector>

#include "platform/CommandLine.h"

// Removes the running program's file (program: its full path), then the folder that held it when
// that is empty, then each of thenFolders in their order when empty (folders that could not go while
// the program was in them). On Linux all go at once, since a running program's file can be removed.
// On Windows it cannot: a copy of the program in the temporary folder is started, waits for this
// process to end, then removes the file and the folders. The copy's own file is opened so that the
// system removes it once the copy has ended and its last handle is closed, which any user may ask;
// the copy also asks for its removal at the next restart, which the system grants to administrators
// only, for where that open was refused. False when this could not be arranged.
bool ScheduleSelfDelete(const std::string& program, const std::vector<std::string>& thenFolders = {});

// When this process is such a copy (its arguments say so), does its work and returns true with the
// exit code in code; otherwise false, and nothing is done.
bool RunSelfDeleteHelper(const std::vector<TCommandArgument>& arguments, int& code);
