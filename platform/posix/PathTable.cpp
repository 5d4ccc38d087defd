#include "platform/posix/PathTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <unordered_map>
#include <vector>

#include "platform/posix/Environment.h"
#include "platform/Files.h"
#include "platform/posix/HostNames.h"

namespace platform {
namespace {

// The host names of one folder keyed by the folded form of their names in the code page; a host
// name the code page cannot hold is left out, so that no name of the program's ever reaches it. It is valid while the folder's
// identity and modification time are those recorded. Folder times move in clock ticks of a few
// milliseconds, so a change that another process makes in the same tick as our own last change is
// seen only once the folder changes again; for one installer run that is an accepted limit.
struct FolderTable {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  // Set by a change of our own: a folder time up to this moment is that change's.
  bool ownChange = false;
  timespec ownChangeAt{};
  std::unordered_map<std::string, std::string> names;
};

std::unordered_map<std::string, FolderTable> tables;
std::string currentDirectory;  // empty: not set yet, taken from the host's on first use

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool NotAfter(const timespec& a, const timespec& b) { return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec <= b.tv_nsec; }

// The folder's table, read again when the folder has changed; through the descriptor when one is
// given, so that what is read is the folder that was opened.
FolderTable& TableOf(const std::string& folder, const struct stat& info, int descriptor = -1) {
  FolderTable& table = tables[folder];
  if (table.device == info.st_dev && table.inode == info.st_ino) {
    if (Same(table.modified, info.st_mtim)) return table;
    if (table.ownChange && NotAfter(info.st_mtim, table.ownChangeAt)) {
      table.modified = info.st_mtim;
      table.ownChange = false;
      return table;
    }
  }
  table.ownChange = false;
  table.device = info.st_dev;
  table.inode = info.st_ino;
  table.modified = info.st_mtim;
  table.names.clear();
  DIR* dir = nullptr;
  if (descriptor < 0) {
    dir = opendir(folder.c_str());
  } else if (const int own = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); own >= 0) {
    dir = fdopendir(own);
    if (!dir) close(own);
  }
  if (dir) {
    std::string name;
    while (dirent* entry = readdir(dir)) {
      const std::string host = entry->d_name;
      if (host == "." || host == ".." || !NameFromHost(host, name)) continue;
      table.names.emplace(FoldedName(name), host);
    }
    closedir(dir);
  }
  return table;
}

// After a change of our own the table stays valid: the folder's new time is taken as ours when it
// is not later than this moment, which costs a clock reading instead of a stat call.
void NoteOwnChange(FolderTable& table) {
  table.ownChange = true;
  clock_gettime(CLOCK_REALTIME, &table.ownChangeAt);
}

struct Parsed {
  char drive = 0;
  std::vector<std::string> components;
};

// Splits a Windows path into its drive and components: doubled separators are one, "." is
// dropped and ".." removes the component before it, never going above the drive's root.
bool Parse(const std::string& path, Parsed& out, uint32_t& code) {
  code = ERROR_PATH_NOT_FOUND;
  if (path.empty()) return false;
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) return false;  // no network paths
  std::string rest;
  // The current directory matters only to a path without a drive or without a leading separator.
  const auto current = [] { return CurrentDirectory(); };
  const auto takeCurrentFolders = [&](const std::string& dir) {
    for (size_t i = 3, start = 3; i <= dir.size(); ++i) {
      if (i == dir.size() || dir[i] == '\\') {
        if (i > start) out.components.push_back(dir.substr(start, i - start));
        start = i + 1;
      }
    }
  };
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') {
      code = ERROR_INVALID_NAME;
      return false;
    }
    out.drive = letter;
    rest = path.substr(2);
    if (rest.empty() || !isSep(rest[0])) {
      const std::string dir = current();
      if (dir[0] == letter) takeCurrentFolders(dir);
    }
  } else {
    const std::string dir = current();
    out.drive = dir[0];
    rest = path;
    if (!isSep(rest[0])) takeCurrentFolders(dir);
  }
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || isSep(rest[i])) {
      std::string part = rest.substr(start, i - start);
      start = i + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!out.components.empty()) out.components.pop_back();
        continue;
      }
      if (!ValidName(part)) {
        code = ERROR_INVALID_NAME;
        return false;
      }
      out.components.push_back(part);
    }
  }
  return true;
}

std::string DriveRoot(char drive) {
  if (drive == 'Z') return "";
  const std::string& root = RootFolder();
  std::string folder = root + "/drive_" + char(drive - 'A' + 'a');
  struct stat info;
  if (drive != 'C' && (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) return "/";
  return folder;
}

}  // namespace

bool HostPathAsWritten(const std::string& windowsPath, std::string& host) {
  Parsed parsed;
  uint32_t code;
  if (!Parse(windowsPath, parsed, code)) return false;
  host = DriveRoot(parsed.drive);
  if (host == "/") return false;
  for (const std::string& part : parsed.components) host += "/" + HostNameOf(part);
  if (host.empty()) host = "/";
  return true;
}

ResolvedPath Resolve(const std::string& windowsPath) {
  ResolvedPath result;
  Parsed parsed;
  if (!Parse(windowsPath, parsed, result.code)) return result;
  std::string root = DriveRoot(parsed.drive);
  if (root == "/") {  // a letter without a folder: a drive that does not exist
    result.code = ERROR_PATH_NOT_FOUND;
    return result;
  }
  result.ok = true;
  // Names are looked up by their folded form in the code page and written in their host form.
  const auto& parts = parsed.components;
  std::vector<std::string> hostParts;
  hostParts.reserve(parts.size());
  for (const std::string& part : parts) hostParts.push_back(HostNameOf(part));
  if (parts.empty()) {
    result.host = root.empty() ? "/" : root;
    result.isRoot = true;
    result.parentExists = true;
    result.exists = stat(result.host.c_str(), &result.info) == 0;
    result.parentHost = result.host;
    return result;
  }
  std::string parent = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parent += "/" + hostParts[i];
  const std::string exact = parent + "/" + hostParts.back();
  // Fast path in a folder whose table we hold: one stat of the folder answers for the name.
  if (auto known = tables.find(parent.empty() ? "/" : parent); known != tables.end()) {
    struct stat folderInfo;
    if (stat(known->first.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)) {
      FolderTable& table = TableOf(known->first, folderInfo);
      auto it = table.names.find(FoldedName(parts.back()));
      result.parentHost = known->first;
      result.parentExists = true;
      if (it == table.names.end()) {
        result.name = hostParts.back();
        result.host = exact;
        return result;
      }
      result.name = it->second;
      result.host = parent + "/" + it->second;
      if (stat(result.host.c_str(), &result.info) == 0) {
        result.exists = true;
        return result;
      }
      tables.erase(known->first);
      result = ResolvedPath();
      result.ok = true;
    }
  }
  // Otherwise the names may exist with the case given.
  if (lstat(exact.c_str(), &result.info) == 0) {
    if (S_ISLNK(result.info.st_mode)) stat(exact.c_str(), &result.info);
    result.host = exact;
    result.parentHost = parent.empty() ? "/" : parent;
    result.name = hostParts.back();
    result.exists = result.parentExists = true;
    return result;
  }
  // Walk from the deepest folder that exists as given, then match the rest by table.
  size_t known = parts.size() - 1;  // components [0, known) exist as given
  struct stat info;
  std::string host = parent;
  while (true) {
    const std::string probe = host.empty() ? "/" : host;
    if (stat(probe.c_str(), &info) == 0) break;
    if (known == 0) {  // the drive's own folder is gone
      result.ok = false;
      result.code = ERROR_PATH_NOT_FOUND;
      return result;
    }
    --known;
    host.resize(host.rfind('/'));
  }
  for (size_t i = known; i < parts.size(); ++i) {
    const std::string folder = host.empty() ? "/" : host;
    bool found = false;
    if (S_ISDIR(info.st_mode)) {
      FolderTable& table = TableOf(folder, info);
      auto it = table.names.find(FoldedName(parts[i]));
      if (it != table.names.end()) {
        const std::string candidate = host + "/" + it->second;
        if (stat(candidate.c_str(), &info) == 0) {
          found = true;
          if (i + 1 == parts.size()) {
            result.name = it->second;
            result.info = info;
          }
          host = candidate;
        } else {
          tables.erase(folder);
        }
      }
    }
    if (!found) {
      result.parentExists = i + 1 == parts.size() && S_ISDIR(info.st_mode);
      result.parentHost = folder;
      result.name = hostParts.back();
      for (size_t j = i; j < parts.size(); ++j) host += "/" + hostParts[j];
      result.host = host;
      return result;
    }
  }
  result.host = host;
  result.parentHost = host.substr(0, host.rfind('/'));
  if (result.parentHost.empty()) result.parentHost = "/";
  result.exists = result.parentExists = true;
  return result;
}

void NoteCreated(const std::string& parentHost, const std::string& name) {
  auto it = tables.find(parentHost);
  if (it == tables.end()) return;
  std::string own;
  if (NameFromHost(name, own)) it->second.names.emplace(FoldedName(own), name);
  NoteOwnChange(it->second);
}

void NoteRemoved(const std::string& parentHost, const std::string& name) {
  auto it = tables.find(parentHost);
  if (it == tables.end()) return;
  std::string own;
  NameFromHost(name, own);
  auto entry = it->second.names.find(FoldedName(own));
  if (entry != it->second.names.end() && entry->second == name) it->second.names.erase(entry);
  NoteOwnChange(it->second);
}

namespace {
uint64_t tablesGeneration = 1;
}

void ForgetFolderTables() {
  tables.clear();
  ++tablesGeneration;
}

uint64_t FolderTablesGeneration() { return tablesGeneration; }

bool ValidName(const std::string& component) {
  for (unsigned char c : component)
    if (c < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':')
      return false;
  return true;
}

std::string HostNameIn(const std::string& folderHost, const struct stat& folderInfo, int descriptor, const std::string& name) {
  const FolderTable& table = TableOf(folderHost, folderInfo, descriptor);
  if (auto it = table.names.find(FoldedName(name)); it != table.names.end()) return it->second;
  return HostNameOf(name);
}

std::string CurrentDirectory() {
  if (currentDirectory.empty()) {
    char cwd[4096];
    currentDirectory = getcwd(cwd, sizeof cwd) ? WindowsPathOf(cwd) : "C:\\";
  }
  return currentDirectory;
}

void SetCurrentDirectory(const std::string& windowsPath) { currentDirectory = windowsPath; }

}  // namespace platform
