/*
 * Decides where the emulated profile lives, creates it, and translates paths between their host
 * and Windows forms. RootFolder does the first two on its first call and caches the path, so
 * HivePath and WindowsPathOf may create folders as well. ResetEnvironment drops the cached root
 * together with the folder tables and the current directory, which belong to it.
 */
#include "platform/posix/Environment.h"
#include "platform/TestHooks.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/posix/Hive.h"
#include "platform/posix/HiveFile.h"
#include "platform/posix/HostNames.h"
#include "platform/posix/PathTable.h"

namespace platform {
namespace {

// Empty until RootFolder has chosen a path.
std::string root;
bool systemDirectoryUnavailable = false;

void MakeFolders(const std::string& path) {
  std::string prefix;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash: "/a/b" makes "/a", then "/a/b". The results of
    // mkdir are ignored, as a folder that exists already is the usual case.
    pos = path.find('/', pos + 1);
    prefix = path.substr(0, pos);
    if (!prefix.empty()) mkdir(prefix.c_str(), 0755);
  }
}

void CreateProfile(const std::string& folder) {
  const std::string user = UserName();
  MakeFolders(folder + "/drive_c/windows/system32");
  MakeFolders(folder + "/drive_c/users/" + user + "/Desktop");
  MakeFolders(folder + "/drive_c/users/" + user + "/Start Menu/Programs");
  // A fresh hive names the profile's desktop and Start-menu folders, as a new Windows profile does.
  // When it cannot be written none is left, and the next start tries again.
  HiveFile(folder + "/hkcu.reg").CreateIfMissing(SerializeHive(FreshHive(user)));
}

}  // namespace

const std::string& RootFolder() {
  if (root.empty()) {
    const char* configured = getenv("SETUP_ROOT");
    if (configured && *configured) {
      root = configured;
    } else {
      const char* data = getenv("XDG_DATA_HOME");
      std::string base;
      if (data && *data) {
        base = data;
      } else {
        const char* home = getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.local/share";
      }
      root = base + "/_setup";
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // A relative root is fixed to the working directory of the first call: "t/root//" in /work
    // becomes /work/t/root. WindowsPathOf needs this, since it compares absolute host paths with
    // the root.
    if (root[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
    }
    CreateProfile(root);
  }
  return root;
}

void ResetEnvironment() {
  root.clear();
  systemDirectoryUnavailable = false;
  ForgetFolderTables();
  SetCurrentDirectory("");
}

std::string UserName() {
  // The name becomes one folder of the profile's path, so a separator or a "." or ".." name would
  // put the profile elsewhere, outside the root even.
  const auto usable = [](const char* name) {
    const std::string_view text = name ? name : "";
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\") == std::string_view::npos;
  };
  const char* user = getenv("USER");
  if (usable(user)) return user;
  const passwd* entry = getpwuid(getuid());
  // The user id may have no entry in the password database, and then the fixed name below serves.
  if (entry && usable(entry->pw_name)) return entry->pw_name;
  return "user";
}

std::string HivePath() { return RootFolder() + "/hkcu.reg"; }

std::string HostPathOf(const std::string& windowsPath) {
  ResolvedPath resolved = Resolve(windowsPath);
  return resolved.ok ? resolved.host : std::string();
}

std::string WindowsPathOf(const std::string& hostPath) {
  const std::string driveC = RootFolder() + "/drive_c";
  std::string rest;
  std::string drive;
  if (hostPath == driveC || hostPath.rfind(driveC + "/", 0) == 0) {
    drive = "C:";
    rest = hostPath.substr(driveC.size());
  } else {
    drive = "Z:";
    rest = hostPath;
  }
  // The source is a copy because rest is also the output.
  NameFromHost(std::string(rest), rest);
  for (char& c : rest)
    if (c == '/') c = '\\';
  if (rest.empty()) rest = "\\";
  return drive + rest;
}

// Makes GetSystemDirectoryA fail until it is cleared, here or by ResetEnvironment.
void SetSystemDirectoryUnavailable(bool unavailable) { systemDirectoryUnavailable = unavailable; }

bool SystemDirectoryUnavailable() { return systemDirectoryUnavailable; }

}  // namespace platform
