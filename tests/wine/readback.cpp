// Writes what only the host can read back independently: a registry value by WriteRegString and
// two shortcuts by CreateShortcut through the system's shell-link object. readback_test.sh then
// reads them with Wine's reg and with lnkinfo.
#include <cstdio>

#include "platform/Com.h"
#include "platform/Files.h"
#include "tools/MyTools.h"

int main() {
  if (!ForceDirectories("C:\\Ravok")) return 2;
  FileHandle target = CreateFileA("C:\\Ravok\\VizarU.exe");
  if (!target.Valid() || !CloseHandle(target)) return 2;
  if (!WriteRegString("Software\\_setup readback", "C:\\Ravok\\VizarU.exe", "RU")) return 3;
  if (CoInitialize() != S_OK) return 4;
  try {
    CreateShortcut("C:\\Ravok\\VizarU.exe", "/ru", "C:\\Ravok", "Ravok", true);
    CreateShortcut("C:\\Ravok\\VizarU.exe", "/ru", "C:\\Ravok", "Ravok", false);
  } catch (const std::exception& e) {
    fprintf(stderr, "CreateShortcut: %s\n", e.what());
    return 5;
  }
  CoUninitialize();
  return 0;
}
