#include "platform/CommandLine.h"

#include <cstdio>

#include "platform/posix/HostNames.h"

std::vector<TCommandArgument> CommandLineArguments(int argc, char** argv) {
  // The shell has split the line already; each argument is taken whole, and the rest of the line
  // is rebuilt with one space between arguments.
  std::vector<TCommandArgument> arguments(argc > 1 ? size_t(argc - 1) : 0);
  for (int i = argc - 1; i >= 1; --i) {
    TCommandArgument& argument = arguments[size_t(i - 1)];
    platform::NameFromHost(argv[i], argument.Text);
    argument.Rest = argument.Text;
    if (size_t(i) < arguments.size()) argument.Rest += " " + arguments[size_t(i)].Rest;
  }
  return arguments;
}

void WriteToConsole(const std::string& text) {
  fputs(platform::HostNameOf(text).c_str(), stdout);
  fflush(stdout);
}
