#pragma once
// The installed application's side of the language switch, for tests: what its runtime does when
// the application starts, so that a test can tell whether an install leaves an application that
// comes up in its Russian version.
#include <string>

namespace testing_support {

struct ApplicationStart {
  // folder + "\VizarU.exe": the full path the application knows itself by.
  std::string Executable;
  // Host path of the executable found without regard to case; empty when it is not installed.
  std::string ExecutableFile;
  // Data of the value named by Executable under HKCU "SOFTWARE\Borland\Locales", up to its first
  // zero; empty when the key or value is missing or the value is not text.
  std::string Extension;
  // The executable's path with its extension replaced by Extension; empty without an extension.
  std::string Module;
  // Host path of Module found without regard to case; empty when the runtime would load none and
  // the application would come up in its built-in language.
  std::string ModuleFile;
};

// Reads the hive file (host path) as the runtime would read the current user's registry, for the
// application installed in folder (a Windows path, taken as the installer took it).
ApplicationStart StartApplication(const std::string& hivePath, const std::string& folder);

}  // namespace testing_support
