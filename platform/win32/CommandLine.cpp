#include "platform/CommandLine.h"

#include "platform/win32/WinApi.h"

std::vector<TCommandArgument> CommandLineArguments(int, char**) {
  // The process's own line, since a switch may take the rest of it exactly as it was typed.
  return SplitCommandLine(winapi::CommandLine());
}

// A GUI program has no console to write to.
void WriteToConsole(const std::string&) {}
