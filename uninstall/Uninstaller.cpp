#include "uninstall/Uninstaller.h"

#include <algorithm>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/SelfRemoval.h"
#include "uninstall/UninstallLog.h"
#include "tools/UninstallRecord.h"

namespace {

// Only ASCII letters are folded, whatever the locale; other bytes pass unchanged, so names that
// differ in the case of an accented letter count as different.
char Fold(char c) {
  if (c == '/') return '\\';
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A path as the file system compares it: "/" and "\" alike, letter case ignored, no trailing "\".
std::string Key(const std::string& path) {
  std::string key;
  for (char c : path) {
    const char f = Fold(c);
    // A run of separators counts as one: "C:\App//Bin\" gives "c:\app\bin". The result serves
    // comparison only; files are opened and deleted by the path as recorded.
    if (f == '\\' && !key.empty() && key.back() == '\\') continue;
    key += f;
  }
  while (key.size() > 1 && key.back() == '\\') key.pop_back();
  return key;
}

// "C:\App\a.txt" gives "C:\App". A path without a separator gives an empty string, which Inside
// rejects, so a walk up the parents ends there.
std::string ParentOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// True when path lies below folder and none of its parts is "." or "..", so a damaged or hand-made
// record cannot lead the removal out of the folder the install wrote into.
bool Inside(const std::string& path, const std::string& folder) {
  const std::string p = Key(path), f = Key(folder);
  // The character after the folder must be a separator with something behind it. For "c:\app",
  // "c:\app\x" passes, while "c:\application\x" fails on its "l" and "c:\app" itself is too short.
  if (f.empty() || p.size() <= f.size() + 1 || p.compare(0, f.size(), f) != 0 || p[f.size()] != '\\') return false;
  size_t start = f.size() + 1;
  while (start <= p.size()) {
    size_t end = p.find('\\', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Sorts folders deepest first, each once, so that a folder is tried only after those below it.
void DeepestFirst(std::vector<std::string>& folders) {
  const auto parts = [](const std::string& s) {
    const std::string k = Key(s);
    return std::count(k.begin(), k.end(), '\\');
  };
  std::sort(folders.begin(), folders.end(), [&](const std::string& a, const std::string& b) {
    return parts(a) != parts(b) ? parts(a) > parts(b) : Key(a) < Key(b);
  });
  const auto same = [](const std::string& a, const std::string& b) { return Key(a) == Key(b); };
  folders.erase(std::unique(folders.begin(), folders.end(), same), folders.end());
}

bool EndsWithLnk(const std::string& path) { return Key(path).ends_with(".lnk"); }

// The second code covers a missing parent folder. Counting both as done lets a repeated uninstall
// pass over what an earlier run already removed.
bool Gone(uint32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The log may be null: failures are collected all the same, since the outcome depends on them and
// not on the log.
class TRemoval {
 public:
  TRemoval(TUninstallLog* log) : log_(log) {}

  // Removes a file; one already gone counts as removed.
  void File(const std::string& path, const char* what) {
    if (DeleteFileA(path)) return Note(std::string(what) + " removed: " + path);
    // Read before any text is built, as a later system call could replace the code.
    const uint32_t code = GetLastError();
    if (Gone(code)) return Note(std::string(what) + " already gone: " + path);
    Fail(std::string(what) + " not removed: " + path + " (" + ErrorText(code) + ")");
  }

  // A refusal counts as a failure, so one refused entry is enough to keep the record, the
  // Uninstall key and the program.
  void Refuse(const std::string& path, const char* why) { Fail("Not removed: " + path + " (" + why + ")"); }

  // Deletes the value but leaves its key in place. A missing key and a missing value both count as
  // already gone. The failure text must start with "Registry", because Uninstall picks its exit
  // code by that word; the same holds for UninstallKey.
  void Value(const TUninstallValue& value) {
    const std::string shown = "HKEY_CURRENT_USER\\" + value.Key + " \"" + value.Name + "\"";
    HKEY key = nullptr;
    uint32_t code = RegOpenKeyExA(HKEY_CURRENT_USER, value.Key, 0, KEY_SET_VALUE, &key);
    if (code == ERROR_SUCCESS) {
      code = RegDeleteValueA(key, value.Name);
      RegCloseKey(key);
    }
    if (code == ERROR_SUCCESS) return Note("Registry value removed: " + shown);
    if (Gone(code)) return Note("Registry value already gone: " + shown);
    Fail("Registry value not removed: " + shown + " (" + ErrorText(code) + ")");
  }

  void UninstallKey(const std::string& name) {
    const std::string path = UninstallKeyPath(name);
    const uint32_t code = RegDeleteKeyA(HKEY_CURRENT_USER, path);
    if (code == ERROR_SUCCESS) return Note("Registry key removed: HKEY_CURRENT_USER\\" + path);
    if (Gone(code)) return Note("Registry key already gone: HKEY_CURRENT_USER\\" + path);
    Fail("Registry key not removed: HKEY_CURRENT_USER\\" + path + " (" + ErrorText(code) + ")");
  }

  // A folder still holding anything stays; that is no failure.
  void Folder(const std::string& path) {
    if (RemoveDirectoryA(path)) Note("Folder removed: " + path);
  }

  void Note(const std::string& line) {
    if (log_) log_->Line(line);
  }
  void Fail(const std::string& line) {
    Note(line);
    failures_.push_back(line);
  }

  bool Failed() const { return !failures_.empty(); }
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  TUninstallLog* log_;
  std::vector<std::string> failures_;
};

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

TUninstallSwitches ParseUninstallSwitches(const std::vector<TCommandArgument>& arguments) {
  TUninstallSwitches switches;
  for (const TCommandArgument& argument : arguments) {
    const std::string lower = Lower(argument.Text);
    if (lower == "/s") switches.Silent = true;
    else if (lower == "/?" || lower == "/help") switches.Help = true;
    else if (lower.starts_with("/log=") && lower.size() > 5) switches.LogFile = argument.Text.substr(5);
    else switches.Ignored.push_back(argument.Text);
  }
  return switches;
}

std::string UninstallUsageText(const std::string& programName) {
  return "Usage: " + programName +
         " [/S] [/LOG=file]\n"
         "Removes what the install recorded in uninstall.dat beside this program.\n"
         "  /S         no confirmation and no message box\n"
         "  /LOG=file  write each step to a plain-text log";
}

int Uninstall(const std::string& program, bool silent, const TUninstallPrompts& prompts, TUninstallLog* log) {
  const auto tell = [&](const std::string& text, bool error) {
    if (log) log->MessageBox("Uninstall", text);
    if (!silent && prompts.Tell) prompts.Tell(text, error);
  };
  const std::string here = ParentOf(program);
  const std::string recordPath = here + "\\" + std::string(UninstallRecordName);
  TUninstallRecord record;
  switch (ReadUninstallRecord(recordPath, record)) {
    case TRecordStatus::Read: break;
    case TRecordStatus::Missing:
      tell("There is nothing to uninstall: " + recordPath + " is missing (removed already?). Nothing was changed.",
           true);
      return ueNothingToDo;
    case TRecordStatus::NotOurs:
      tell(recordPath + " is not an uninstall record of this program. Nothing was removed.", true);
      return ueNotOurs;
    case TRecordStatus::Unreadable:
      tell(recordPath + " cannot be read (" + ErrorText(GetLastError()) + "). Nothing was removed.", true);
      return ueNotOurs;
  }
  if (log) log->Line("Uninstall: " + record.Key + " in " + record.Folder);

  if (!silent) {
    const std::string question = "Remove " + record.Key + " and everything its install put into " + record.Folder +
                                 "?\nFiles added there since stay, with their folders.";
    if (!prompts.Confirm || !prompts.Confirm(question)) {
      if (log) log->Line("Not confirmed: nothing was removed.");
      return ueNotRun;
    }
  }

  TRemoval removal(log);
  const std::string programKey = Key(program), recordKey = Key(recordPath);
  for (auto it = record.Shortcuts.rbegin(); it != record.Shortcuts.rend(); ++it) {
    if (EndsWithLnk(*it)) removal.File(*it, "Shortcut");
    else removal.Refuse(*it, "a shortcut is a .lnk file");
  }
  std::vector<std::string> folders;
  for (auto it = record.Files.rbegin(); it != record.Files.rend(); ++it) {
    // The program and its record go last, once everything else is gone.
    if (Key(*it) == programKey || Key(*it) == recordKey) continue;
    if (!Inside(*it, record.Folder)) {
      removal.Refuse(*it, "outside the install's folder");
      continue;
    }
    removal.File(*it, "File");
    for (std::string folder = ParentOf(*it); Inside(folder, record.Folder); folder = ParentOf(folder))
      folders.push_back(folder);
  }
  for (auto it = record.Values.rbegin(); it != record.Values.rend(); ++it) removal.Value(*it);

  // The folders the install made: those below its folder go with the ones emptied above; the
  // program's own folder and those above it can only go once the program is gone; the rest (the
  // shortcuts' group, or above the install's folder when the program is elsewhere) go last.
  std::vector<std::string> afterProgram, last;
  const std::string hereKey = Key(here), folderKey = Key(record.Folder);
  for (const std::string& made : record.Folders) {
    const std::string madeKey = Key(made);
    if (madeKey == folderKey) continue;  // removed when empty in any case
    if (Inside(made, record.Folder)) {
      folders.push_back(made);
    } else if (!Inside(record.Folder, made) &&
               std::none_of(record.Shortcuts.begin(), record.Shortcuts.end(),
                            [&](const std::string& shortcut) { return Key(ParentOf(shortcut)) == madeKey; })) {
      // A damaged or hand-made record cannot lead the removal to any other folder.
      removal.Refuse(made, "neither the install's folder, one above it, nor a shortcut's");
    } else if (madeKey == hereKey || Inside(here, made)) {
      if (madeKey != hereKey) afterProgram.push_back(made);
    } else {
      last.push_back(made);
    }
  }
  DeepestFirst(folders);
  folders.push_back(record.Folder);
  for (const std::string& folder : folders) removal.Folder(folder);
  DeepestFirst(afterProgram);
  DeepestFirst(last);

  // While anything named is left, the record and the key stay so that the user can try again.
  if (!removal.Failed()) {
    removal.File(recordPath, "Record");
    if (!removal.Failed()) removal.UninstallKey(record.Key);
    if (!removal.Failed()) {
      if (ScheduleSelfDelete(program, afterProgram)) removal.Note("Program removed: " + program);
      else removal.Fail("Program not removed: " + program + " (" + ErrorText(GetLastError()) + ")");
      // The install's folder once the program is gone, when it was not the program's own.
      if (Key(record.Folder) != Key(here)) removal.Folder(record.Folder);
    }
  }
  for (const std::string& folder : last) removal.Folder(folder);

  if (!removal.Failed()) {
    tell(record.Key + " was removed.", false);
    return ueRemoved;
  }
  std::string text = "Some of " + record.Key + " could not be removed:";
  for (const std::string& line : removal.Failures()) text += "\n" + line;
  text += "\nClose what uses these files and run the uninstall again.";
  tell(text, true);
  const bool onlyRegistry = std::all_of(removal.Failures().begin(), removal.Failures().end(),
                                        [](const std::string& line) { return line.starts_with("Registry"); });
  return onlyRegistry ? ueRegistryKept : ueFilesKept;
}
