#include "app/SetupSwitches.h"

namespace {

// The text after a switch's name (as "/LOG="), compared without regard to ASCII case; false when
// the argument is another one.
bool TakeSwitch(const std::string& argument, const char* name, std::string* value) {
  size_t i = 0;
  for (; name[i]; ++i) {
    if (i >= argument.size()) return false;
    char c = argument[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != name[i]) return false;
  }
  if (value) *value = argument.substr(i);
  else if (i != argument.size()) return false;
  return true;
}

// The folder of /D=: blanks at the end dropped (no folder name ends in one), then one pair of
// quotes around it removed.
std::string FolderText(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

TSetupSwitches ParseSwitches(const std::vector<TCommandArgument>& arguments) {
  TSetupSwitches switches;
  for (const TCommandArgument& argument : arguments) {
    const std::string& text = argument.Text;
    std::string value;
    if (TakeSwitch(text, "/S", nullptr)) {
      switches.Silent = true;
    } else if (TakeSwitch(text, "/NOSHORTCUTS", nullptr)) {
      switches.NoShortcuts = true;
    } else if (TakeSwitch(text, "/?", nullptr) || TakeSwitch(text, "/HELP", nullptr)) {
      switches.Help = true;
    } else if (TakeSwitch(text, "/LOG=", &value) && !value.empty()) {
      switches.LogFile = value;
    } else if (TakeSwitch(text, "/D=", &value)) {
      // The rest of the line as typed; an argument that was quoted whole ("/D=C:\a b") keeps its
      // closing quote there, which FolderText takes off with the opening one.
      const size_t start = argument.Rest.find('=') + 1;
      std::string folder = argument.Rest.substr(start);
      if (argument.Rest.front() == '"') folder = "\"" + folder;
      switches.Folder = FolderText(folder);
      if (switches.Folder.empty()) switches.Ignored.push_back(text);
      break;
    } else {
      switches.Ignored.push_back(text);
    }
  }
  return switches;
}

std::string UsageText(const std::string& programName) {
  return "Usage: " + programName + " [/S] [/NOSHORTCUTS] [/LOG=file] [/D=folder]\n"
         "\n"
         "/S  install with no window: the agreement counts as accepted, and both shortcuts are made\n"
         "/NOSHORTCUTS  with /S, make no shortcut\n"
         "/LOG=file  write each step of the install to the file (UTF-8 text)\n"
         "/D=folder  the target folder; the last switch: it takes the rest of the line, spaces included\n"
         "/? or /HELP  show this text\n"
         "\n"
         "Exit codes: 0 installed, 1 no outcome, 2 copying failed, 3 language modules failed,\n"
         "4 registry failed, 5 folder not created, 6 installer damaged or incomplete.\n";
}
