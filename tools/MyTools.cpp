/*
 * Unpacks the payload held in the program's resources into a target folder. InstallFiles loads the
 * list, checks it against its digest, then takes the entries in order: ResourceNameOf turns an
 * entry into an item name and ExtractResFile writes that item to disk. The first entry that fails
 * ends the run, and files written before it stay. Failures travel as a boolean plus a
 * TExtractReport, from which InstallFiles feeds the log.
 */
#include "tools/MyTools.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "tools/InstallLog.h"
#include "tools/PayloadDigests.h"

namespace {

constexpr int MaxEntries = 65535;  // the extraction loop counts in 16 bits
constexpr size_t MaxEntryLength = 65535;

// An entry that would lead outside the target folder: a drive or ":", a leading separator or a
// ".." component. It is refused like an entry without an item.
bool LeavesFolder(const std::string& entry) {
  if (entry.find(':') != std::string::npos) return true;
  if (!entry.empty() && (entry[0] == '\\' || entry[0] == '/')) return true;
  size_t start = 0;
  // Runs one step past the last character so that the final component is tested too: in "a\.." the
  // ".." is compared at i = 4. Whole components are compared, so "a..b" passes.
  for (size_t i = 0; i <= entry.size(); ++i) {
    if (i == entry.size() || entry[i] == '\\' || entry[i] == '/') {
      if (entry.compare(start, i - start, "..") == 0) return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

std::string FileNameNoExt(const std::string& path) {
  const size_t cut = path.find_last_of("\\:");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // Searched after the folders are cut off, so a dot in a folder name does no harm:
  // "C:\v1.2\setup" gives "setup", and "app.1.exe" gives "app.1".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// Different entries can share an item name: "a-b.txt" and "a_b.txt" both become "a_b_txt".
std::string ResourceNameOf(const std::string& entry) {
  std::string name = entry;
  for (char& c : name)
    if (c == ' ' || c == '-' || c == '.' || c == '\\') c = '_';
  return name;
}

void LoadResList(const std::string& name, TStringList& list) {
  list.Clear();
  TResourceStream stream(HInstance(), name, RT_RCDATA);
  ReadListText(reinterpret_cast<const char*>(stream.Memory()), stream.Size(), list);
}

void ReadListText(const char* data, size_t size, TStringList& list) {
  const char* p = data;
  const char* end = p + size;
  while (p < end && *p != '\0') {
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    list.Add(std::string(start, p));
    // Taking one CR and then one LF makes a pair end a single line, while "a\n\nb" still yields an
    // empty line between the two. A break at the very end adds no empty line.
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
}

bool ExtractResFile(HMODULE module, const std::string& folder, const std::string& itemName,
                    const std::string& entry) {
  try {
    TPayloadDigests digests(module);
    return ExtractResFile(module, folder, itemName, entry, digests);
  } catch (...) {
    return false;
  }
}

bool ExtractResFile(HMODULE module, const std::string& folder, const std::string& itemName,
                    const std::string& entry, const TPayloadDigests& digests, TExtractReport* report) {
  TExtractReport ignored;
  TExtractReport& outcome = report ? *report : ignored;
  try {
    if (LeavesFolder(entry)) {
      outcome.Reason = "the entry leads outside the target folder";
      return false;
    }
    const ResourceItem* item = module ? module->Find(RT_RCDATA, itemName) : nullptr;
    if (!item) {
      outcome.Reason = "the installer has no item " + itemName;
      return false;
    }
    // Nothing below the folder is written through a link; the entry's own folders are made on the
    // way, and a missing target folder too when the entry has folders to make in it.
    FileHandle file = CreateFileBelow(folder, entry);
    // The second try is only for entries with a sub-folder; a plain "a.txt" does not bring a
    // missing target folder into being.
    if (!file.Valid() && entry.find('\\') != std::string::npos && !DirectoryExists(folder) && ForceDirectories(folder))
      file = CreateFileBelow(folder, entry);
    if (!file.Valid()) {
      outcome.Reason = "cannot be created: " + SystemErrorText(GetLastError());
      return false;
    }
    outcome.Created = true;
    // A failed write sets the system's error; a digest that differs sets none.
    SetLastError(ERROR_SUCCESS);
    if (!digests.Write(file, *item, &outcome.Written) || outcome.Written != item->Size) {
      // Read before the reason is put together, because a later system call could overwrite the
      // code.
      const uint32_t code = GetLastError();
      outcome.Reason = code == ERROR_SUCCESS ? std::string("its bytes differ from the installer's digest")
                                             : Format("write failed after %llu of %llu bytes: %s", static_cast<unsigned long long>(outcome.Written),
                                                      static_cast<unsigned long long>(item->Size), SystemErrorText(code).c_str());
      return false;
    }
    // Closed here and not left to the handle's own release, since a delayed write error may show
    // only at the close; the entry counts as written once this succeeds.
    if (!CloseHandle(file)) {
      outcome.Reason = "cannot be closed: " + SystemErrorText(GetLastError());
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    outcome.Reason = error.what();
    return false;
  } catch (...) {
    outcome.Reason = "unexpected failure";
    return false;
  }
}

bool InstallFiles(const std::string& folder, TGauge& gauge, TInstallLog* log) {
  const std::string target = folder + "\\";
  bool result = true;
  try {
    TStringList list;
    LoadResList("file_lst", list);
    const int count = list.Count();
    gauge.SetProgress(0);
    // The last line of the list is not extracted: with four lines the maximum is 3, i runs from 1
    // to 3 and list[0] to list[2] are read.
    gauge.SetMaxValue(count - 1);
    if (count - 1 > MaxEntries) throw ERangeError("Range check error");
    HMODULE module = HInstance();
    // Read once for the install; a list that differs from its digest names nothing to trust.
    TPayloadDigests digests(module);
    // The list is already loaded at this point, but none of its entries is used until this check
    // has passed.
    const ResourceItem* listItem = module->Find(RT_RCDATA, "file_lst");
    if (!listItem || !digests.Matches(*listItem)) {
      if (log) log->PayloadFailed("the payload list differs from the installer's digest");
      return false;
    }
    for (int i = 1; i <= count - 1; ++i) {
      const std::string& entry = list[i - 1];
      // Raised in mid-run, this goes to the handler below: the log gets PayloadFailed instead of
      // EntryFailed, and earlier files stay.
      if (entry.size() > MaxEntryLength) throw ERangeError("Range check error");
      TExtractReport report;
      if (!ExtractResFile(module, target, ResourceNameOf(entry), entry, digests, &report)) {
        if (log) log->EntryFailed(entry, report.Reason, report.Created, report.Written);
        result = false;
        break;
      }
      if (log) log->EntryWritten(entry, report.Written);
      gauge.SetProgress(gauge.Progress() + 1);
    }
    // Also reached after a failed entry has ended the loop; the outcome of the deletion does not
    // change the result.
    DeleteFileA(target + "file.lst");
  } catch (const std::exception& error) {
    if (log) log->PayloadFailed(error.what());
    return false;
  } catch (...) {
    return false;
  }
  return result;
}

std::string GetSystemDir() {
  char buffer[260];
  const uint32_t count = GetSystemDirectoryA(buffer, sizeof buffer);
  // On success the count leaves out the closing NUL; when the buffer is too small it is the size
  // needed. A count of 260 or more therefore means that the buffer holds no path.
  if (count == 0 || count >= sizeof buffer) return std::string();
  return std::string(buffer, count);
}
