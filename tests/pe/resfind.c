/* Prints, for each name given, the RT_RCDATA resource of its own executable as the system's
   loader finds it: "NAME SIZE FNV1A" or "NAME missing"; "/icon" prints the size of icon 1 as the
   system loads it, "/version" the file version and description of the version block. A base
   executable for the packer's tests. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static void PrintIcon(void) {
  HICON icon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(1));
  ICONINFO info;
  BITMAP bitmap;
  if (!icon || !GetIconInfo(icon, &info) || !info.hbmColor || !GetObjectA(info.hbmColor, sizeof bitmap, &bitmap)) {
    printf("icon missing\n");
    return;
  }
  printf("icon %ld %ld\n", (long)bitmap.bmWidth, (long)bitmap.bmHeight);
}

static void PrintVersion(void) {
  char path[MAX_PATH];
  static char block[65536];
  VS_FIXEDFILEINFO* fixed = NULL;
  char* description = NULL;
  UINT length = 0;
  if (!GetModuleFileNameA(NULL, path, sizeof path) || !GetFileVersionInfoA(path, 0, sizeof block, block) ||
      !VerQueryValueA(block, "\\", (void**)&fixed, &length) ||
      !VerQueryValueA(block, "\\StringFileInfo\\041504E2\\FileDescription", (void**)&description, &length)) {
    printf("version missing\n");
    return;
  }
  printf("version %lu.%lu.%lu.%lu %s\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
         fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF, description);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "/icon") == 0) {
      PrintIcon();
      continue;
    }
    if (strcmp(argv[i], "/version") == 0) {
      PrintVersion();
      continue;
    }
    HRSRC found = FindResourceA(NULL, argv[i], MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(NULL, found) : NULL;
    const unsigned char* bytes = loaded ? (const unsigned char*)LockResource(loaded) : NULL;
    if (!bytes) {
      printf("%s missing\n", argv[i]);
      continue;
    }
    DWORD size = SizeofResource(NULL, found);
    unsigned int hash = 2166136261u;
    for (DWORD k = 0; k < size; ++k) hash = (hash ^ bytes[k]) * 16777619u;
    printf("%s %lu %08x\n", argv[i], (unsigned long)size, hash);
  }
  return 0;
}
