/*
 * Works out, without running the application, which language module it would load at start.
 * StartApplication fills an ApplicationStart step by step and returns at the first step that
 * fails, so the fields after that step stay empty and show the caller how far the start got.
 * TextValue walks the parsed hive, and ExistingFile turns Windows paths into host files.
 */
#include "tests/support/AppRuntime.h"

#include <sys/stat.h>

#include <vector>

#include "platform/posix/Environment.h"
#include "platform/Registry.h"
#include "platform/posix/Hive.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

namespace {

// Host path of a regular file named by a Windows path, its components matched without regard to case.
std::string ExistingFile(const std::string& windowsPath) {
  const std::string host = platform::HostPathOf(windowsPath);
  struct stat info;
  if (host.empty() || stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return host;
}

std::string TextValue(const platform::Hive& hive, const std::string& keyPath, const std::string& name) {
  std::vector<std::string> names;
  if (!platform::SplitKeyPath(keyPath, names)) return {};
  const platform::HiveKey* key = &hive.root;
  for (const std::string& part : names) {
    key = key->FindSubkey(part);
    if (!key) return {};
  }
  const platform::HiveValue* value = key->FindValue(name);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return {};
  // Cuts at the first zero, so the four bytes "DLL\0" give "DLL"; without a zero, find returns
  // npos and the whole data is kept.
  return value->data.substr(0, value->data.find('\0'));
}

}  // namespace

ApplicationStart StartApplication(const std::string& hivePath, const std::string& folder) {
  ApplicationStart start;
  start.Executable = folder + "\\VizarU.exe";
  start.ExecutableFile = ExistingFile(start.Executable);
  if (start.ExecutableFile.empty()) return start;  // nothing there to start

  platform::Hive hive;
  if (!platform::ParseHive(ReadHostFile(hivePath), hive)) return start;
  start.Extension = TextValue(hive, "SOFTWARE\\Borland\\Locales", start.Executable);
  if (start.Extension.empty()) return start;

  // With no separator, npos + 1 wraps to 0, the start of the path. A dot before this position
  // belongs to a folder and is not taken for the extension's.
  const size_t name = start.Executable.find_last_of("\\:") + 1;
  const size_t dot = start.Executable.rfind('.');
  const std::string stem = dot != std::string::npos && dot >= name ? start.Executable.substr(0, dot) : start.Executable;
  start.Module = stem + "." + start.Extension;
  start.ModuleFile = ExistingFile(start.Module);
  return start;
}

}  // namespace testing_support
