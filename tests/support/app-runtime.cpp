// app-runtime HIVE FOLDER: what the installed application would load at start, for scripts. Prints
// the host path of its language module and exits 0, or says why there is none and exits 1. The
// emulated environment is the one SETUP_ROOT names.
#include <cstdio>

#include "tests/support/AppRuntime.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: app-runtime HIVE FOLDER\n");
    return 2;
  }
  const testing_support::ApplicationStart start = testing_support::StartApplication(argv[1], argv[2]);
  if (start.ExecutableFile.empty()) {
    printf("none: %s is not installed\n", start.Executable.c_str());
  } else if (start.Extension.empty()) {
    printf("none: no language value for %s\n", start.Executable.c_str());
  } else if (start.ModuleFile.empty()) {
    printf("none: %s is missing\n", start.Module.c_str());
  } else {
    printf("%s\n", start.ModuleFile.c_str());
    return 0;
  }
  return 1;
}
