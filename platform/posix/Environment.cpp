#include "platform/Environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/posix/Hive.h"
#include "platform/posix/HostNames.h"
#include "platform/posix/PathTable.h"

namespace platform {
namespace {

std::string root;
bool systemDirectoryUnavailable = false;

void MakeFolders(const std::string& path) {
  std::string prefix;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    prefix = path.substr(0, pos);
    if (!prefix.empty()) mkdir(prefix.c_str(), 0755);
  }
}

// A fresh hive names the profile's desktop and Start-menu folders, as a new Windows profile does.
void WriteFreshHive(const std::string& path, const std::string& user) {
  const std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << SerializeHive(FreshHive(user));
  }
  // link() refuses to replace, so a hive that another process wrote first is kept.
  if (link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) rename(tmp.c_str(), path.c_str());
  unlink(tmp.c_str());
}

void CreateProfile(const std::string& folder) {
  const std::string user = UserName();
  MakeFolders(folder + "/drive_c/windows/system32");
  MakeFolders(folder + "/drive_c/users/" + user + "/Desktop");
  MakeFolders(folder + "/drive_c/users/" + user + "/Start Menu/Programs");
  struct stat info;
  if (lstat((folder + "/hkcu.reg").c_str(), &info) != 0) WriteFreshHive(folder + "/hkcu.reg", user);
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
  const char* user = getenv("USER");
  if (user && *user) return user;
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_name;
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
  NameFromHost(std::string(rest), rest);
  for (char& c : rest)
    if (c == '/') c = '\\';
  if (rest.empty()) rest = "\\";
  return drive + rest;
}

void SetSystemDirectoryUnavailable(bool unavailable) { systemDirectoryUnavailable = unavailable; }

bool SystemDirectoryUnavailable() { return systemDirectoryUnavailable; }

}  // namespace platform
