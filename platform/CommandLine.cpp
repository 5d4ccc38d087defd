/*
 * Splits the line in one forward pass: a single index first skips the program's name, then moves
 * over each argument in turn.
 */
#include "platform/CommandLine.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<TCommandArgument> SplitCommandLine(const std::string& line) {
  size_t at = 0;
  // The program's name: quoted up to the next quote, else up to the first blank.
  if (at < line.size() && line[at] == '"') {
    const size_t close = line.find('"', at + 1);
    at = close == std::string::npos ? line.size() : close + 1;
  }
  while (at < line.size() && !Blank(line[at])) ++at;
  std::vector<TCommandArgument> arguments;
  for (;;) {
    while (at < line.size() && Blank(line[at])) ++at;
    if (at >= line.size()) break;
    TCommandArgument argument;
    argument.Rest = line.substr(at);
    bool quoted = false;
    // A quote switches quoting without ending the argument: a"b c"d gives the Text ab cd, and a
    // lone "" still yields an empty argument.
    for (; at < line.size() && (quoted || !Blank(line[at])); ++at) {
      if (line[at] == '"') quoted = !quoted;
      else argument.Text += line[at];
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}
