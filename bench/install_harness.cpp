// Runs InstallFiles on the payload packed into this very program (setup-pack --base), so the
// extraction path can be timed without a window. Usage: bench-install TARGET_FOLDER (a Windows path).
// Prints the seconds that InstallFiles took, which under Wine leaves out the start of the process.
#include <chrono>
#include <cstdio>

#include "platform/Files.h"
#include "tools/MyTools.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s TARGET_FOLDER\n", argv[0]);
    return 2;
  }
  ForceDirectories(argv[1]);
  TGauge gauge;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = InstallFiles(argv[1], gauge);
  printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (!ok) fprintf(stderr, "bench-install: InstallFiles failed after %d files\n", gauge.Progress());
  return ok ? 0 : 1;
}
