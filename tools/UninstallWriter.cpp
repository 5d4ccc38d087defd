/*
 * Gathers what an install writes and leaves behind what its removal needs: the uninstall program,
 * the record file and the registry entry. ForInstaller makes the object only when the installer's
 * settings carry a usable name; TargetFolder must come before EntryWritten and Commit, which build
 * paths on it. The notes collect in record_, while seen_ keeps a path from being listed twice.
 * Commit merges in the record an earlier install left in the same folder, then writes; shortcuts
 * and folders noted later make it write the record again.
 */
#include "tools/UninstallWriter.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "tools/InstallLog.h"
#include "tools/MyTools.h"
#include "tools/PayloadDigests.h"

namespace {

constexpr char kSettingsKey[] = "DisplayName=";

// A text the record can give back: no field separator and no line break in it.
bool Storable(const std::string& text) {
  return !text.empty() && text.find_first_of(std::string("\t\r\n\0", 4)) == std::string::npos;
}

// A display name that can be a key name: no "\" (a key separator) and no control character.
bool UsableName(const std::string& name) {
  // 255 characters is the registry's limit for a key name. Without the cast a byte such as 0xE4
  // would be negative where char is signed, fall below 0x20 and rule out accented names.
  return !name.empty() && name.size() <= 255 &&
         std::none_of(name.begin(), name.end(), [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string TUninstallWriter::SettingsText(const std::string& displayName) {
  return kSettingsKey + displayName + "\r\n";
}

// Null when the module has no settings resource, when its digest does not match, or when no usable
// name is found.
std::unique_ptr<TUninstallWriter> TUninstallWriter::ForInstaller(HMODULE module) {
  const ResourceItem* settings = module ? module->Find(RT_RCDATA, SettingsResource) : nullptr;
  if (!settings) return nullptr;
  if (!TPayloadDigests(module).Matches(*settings)) return nullptr;
  TStringList lines;
  ReadListText(reinterpret_cast<const char*>(settings->Memory), settings->Size, lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    // Searching back from position 0 can match only at the line's start. The first line that
    // matches decides: a bad name there gives null, and later lines are not tried.
    if (line.rfind(kSettingsKey, 0) != 0) continue;
    // The array's size counts its ending NUL, so 13 - 1 = 12 characters are cut off.
    const std::string name = line.substr(sizeof kSettingsKey - 1);
    if (!UsableName(name)) return nullptr;
    return std::make_unique<TUninstallWriter>(module, name);
  }
  return nullptr;
}

TUninstallWriter::TUninstallWriter(HMODULE module, std::string displayName) : module_(module) {
  record_.Key = std::move(displayName);
}

void TUninstallWriter::TargetFolder(const std::string& folder) { record_.Folder = folder; }

// One seen_ serves files, shortcuts and folders alike. Paths are compared upper-cased, as Windows
// ignores case in them, and the spelling noted first is the one kept.
void TUninstallWriter::Keep(std::vector<std::string>& list, const std::string& path) {
  if (seen_.insert(UpperCaseName(path)).second) list.push_back(path);
}

void TUninstallWriter::FileWritten(const std::string& path, uint64_t bytes) {
  anything_ = true;
  bytes_ += bytes;
  Keep(record_.Files, path);
}

void TUninstallWriter::EntryWritten(const std::string& entry, uint64_t bytes) {
  FileWritten(record_.Folder + "\\" + entry, bytes);
}

void TUninstallWriter::ValueWritten(const std::string& key, const std::string& name) {
  anything_ = true;
  const TUninstallValue value{key, name};
  if (std::find(record_.Values.begin(), record_.Values.end(), value) == record_.Values.end()) record_.Values.push_back(value);
}

void TUninstallWriter::ShortcutMade(const std::string& path) {
  Keep(record_.Shortcuts, path);
  // Once committed, the record on disk lacks this path, so the whole file is written again; before
  // that the path just waits in record_.
  if (committed_) WriteRecord(nullptr);
}

void TUninstallWriter::FolderMade(const std::string& path) {
  Keep(record_.Folders, path);
  if (committed_) WriteRecord(nullptr);
}

bool TUninstallWriter::WriteProgram(TInstallLog* log) {
  const std::string path = record_.Folder + "\\" + std::string(UninstallProgramName);
  TExtractReport report;
  bool written = false;
  try {
    const TPayloadDigests digests(module_);
    written = ExtractResFile(module_, record_.Folder + "\\", ProgramResource, std::string(UninstallProgramName), digests, &report);
  } catch (const std::exception& error) {
    // An exception becomes the reason in the log and a false result, so Commit can still write the
    // record.
    report.Reason = error.what();
  }
  // Counted before Register runs, so that EstimatedSize includes the uninstall program.
  if (written) bytes_ += report.Written;
  if (log) log->Line("Uninstall program " + path + ": " + (written ? std::string("written") : "not written (" + report.Reason + ")"));
  return written;
}

bool TUninstallWriter::WriteRecord(TInstallLog* log) {
  // A line the format cannot hold is left out rather than losing the whole record.
  TUninstallRecord storable = record_;
  // Works on the copy: record_ keeps the dropped paths, so each later rewrite filters, and with a
  // log reports, them anew.
  const auto drop = [&](std::vector<std::string>& paths) {
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&](const std::string& p) {
                                 if (Storable(p)) return false;
                                 if (log) log->Line("Not recorded for uninstall: " + p);
                                 return true;
                               }),
                paths.end());
  };
  drop(storable.Files);
  drop(storable.Shortcuts);
  drop(storable.Folders);
  std::erase_if(storable.Values, [](const TUninstallValue& v) { return !Storable(v.Key) || !Storable(v.Name); });
  const std::string path = record_.Folder + "\\" + std::string(UninstallRecordName);
  std::string text;
  bool written = SerializeUninstallRecord(storable, text);
  if (written) {
    // A new file renamed over the old one, so that a stop at any moment leaves a whole record.
    const std::string fresh = path + ".new";
    FileHandle file = CreateFileA(fresh);
    uint64_t count = 0;
    // The handle is closed before the rename, since Windows does not normally rename a file that
    // is still open for writing.
    written = file.Valid() && WriteFile(file, text.data(), text.size(), &count) && CloseHandle(file) &&
              MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING);
    if (!written) {
      // Saved first, because closing and deleting may replace the last error, which the log line
      // below reads.
      const uint32_t code = GetLastError();
      if (file.Valid()) CloseHandle(file);
      DeleteFileA(fresh);
      SetLastError(code);
    }
  }
  if (log) log->Line("Uninstall record " + path + ": " + (written ? std::string("written") : "not written (" + SystemErrorText(GetLastError()) + ")"));
  return written;
}

bool TUninstallWriter::Register(const std::string& version, TInstallLog* log) {
  const std::string keyPath = UninstallKeyPath(record_.Key);
  const std::string program = Quoted(record_.Folder + "\\" + std::string(UninstallProgramName));
  HKEY key = nullptr;
  // status holds the first failure: once it is set, the helpers below skip their writes, so a key
  // that was not created is never used.
  uint32_t status = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key);
  const auto text = [&](const char* name, const std::string& value) {
    // The size of a REG_SZ value includes its ending NUL, hence the + 1.
    if (status == ERROR_SUCCESS) status = RegSetValueExA(key, name, REG_SZ, value.c_str(), uint32_t(value.size() + 1));
  };
  const auto number = [&](const char* name, uint32_t value) {
    // REG_DWORD data is little-endian: 1 is stored as 01 00 00 00.
    const unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (status == ERROR_SUCCESS) status = RegSetValueExA(key, name, REG_DWORD, bytes, 4);
  };
  text("DisplayName", record_.Key);
  text("DisplayVersion", version);
  text("DisplayIcon", program + ",0");
  text("InstallLocation", record_.Folder);
  text("UninstallString", program);
  // The switch stands outside the quotes, which keep a folder with spaces in one piece.
  text("QuietUninstallString", program + " /S");
  // Kilobytes rounded up, 1025 bytes giving 2, and capped so that a huge total does not wrap
  // around in 32 bits.
  number("EstimatedSize", uint32_t(std::min<uint64_t>((bytes_ + 1023) / 1024, UINT32_MAX)));
  number("NoModify", 1);
  number("NoRepair", 1);
  if (key) RegCloseKey(key);
  if (log) log->Line("Uninstall key HKEY_CURRENT_USER\\" + keyPath + ": " + (status == ERROR_SUCCESS ? "written" : "failed"));
  return status == ERROR_SUCCESS;
}

void TUninstallWriter::Commit(const std::string& version, TInstallLog* log) {
  // Shortcuts and folders do not set anything_, so an install that wrote no file or value leaves
  // no record.
  if (committed_ || !anything_ || record_.Folder.empty()) return;
  if (!Storable(record_.Folder)) {
    if (log) log->Line("No uninstall record: the folder " + record_.Folder + " holds a character the record cannot hold");
    return;
  }
  // Set before the writing, so a second call does nothing even if a step below fails.
  committed_ = true;
  // What an earlier install into this folder recorded and this one did not write stays named.
  TUninstallRecord earlier;
  // Must be read before WriteRecord replaces this very file. A record with any other status adds
  // nothing.
  if (ReadUninstallRecord(record_.Folder + "\\" + std::string(UninstallRecordName), earlier) == TRecordStatus::Read) {
    // The earlier install's folders too: this one found them there, but made none of them.
    const auto takeIn = [&](const std::vector<std::string>& from, std::vector<std::string>& to) {
      // Earlier paths go in front in their old order: A, B, C recorded before and B, D written now
      // give A, C, B, D.
      std::vector<std::string> kept;
      for (const std::string& path : from)
        if (!seen_.count(UpperCaseName(path))) kept.push_back(path);
      for (const std::string& path : kept) seen_.insert(UpperCaseName(path));
      to.insert(to.begin(), kept.begin(), kept.end());
    };
    takeIn(earlier.Files, record_.Files);
    takeIn(earlier.Shortcuts, record_.Shortcuts);
    takeIn(earlier.Folders, record_.Folders);
    // Values are not in seen_; key and name are compared together, letter case included.
    for (const TUninstallValue& v : earlier.Values)
      if (std::find(record_.Values.begin(), record_.Values.end(), v) == record_.Values.end()) record_.Values.insert(record_.Values.begin(), v);
  }
  const bool program = WriteProgram(log);
  WriteRecord(log);
  // The entry's commands start the uninstall program, so without that file no entry is made.
  if (program) Register(version, log);
}
