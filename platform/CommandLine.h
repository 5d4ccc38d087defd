#pragma once
// The program's command line as Windows programs see it: one text after the program's own name,
// split into arguments where the installer's switches need it.
#include <string>
#include <vector>

// One argument, and the command line from its first character to the end as it stands (for a
// switch that takes the rest of the line, spaces and all).
struct TCommandArgument {
  std::string Text;
  std::string Rest;
};

// Splits a whole Windows command line (the program's name first, which is skipped): arguments are
// separated by spaces and tabs outside double quotes, and the quotes themselves are removed.
std::vector<TCommandArgument> SplitCommandLine(const std::string& line);

// The program's arguments in the system code page. On Windows they come from the process's own
// command line (argc and argv are not used); on Linux from argv, each argument whole, its Rest the
// arguments from it on joined by single spaces.
std::vector<TCommandArgument> CommandLineArguments(int argc, char** argv);

// Writes text to standard output where the program has a console (Linux); a Windows GUI program
// has none, and nothing is written there.
void WriteToConsole(const std::string& text);
