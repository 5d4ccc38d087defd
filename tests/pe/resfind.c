/* Prints, for each name given, the RT_RCDATA resource of its own executable as the system's
   loader finds it: "NAME SIZE FNV1A" or "NAME missing". A base executable for the packer's tests. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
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
