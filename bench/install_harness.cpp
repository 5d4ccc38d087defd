// Runs InstallFiles on the payload packed into this very program (setup-pack --base), so the
// extraction path can be timed without a window. Usage: bench-install TARGET_FOLDER (a Windows path).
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
  const bool ok = InstallFiles(argv[1], gauge);
  if (!ok) fprintf(stderr, "bench-install: InstallFiles failed after %d files\n", gauge.Progress());
  return ok ? 0 : 1;
}
