// Kept apart from the rest of the support: it includes <windows.h>, whose macros the platform's
// portable names must never meet.
#include "tests/support/win32/ResourceWriter.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace testing_support {

bool WriteResourceModule(const std::string& base, const std::string& out,
                         const std::vector<std::pair<std::string, std::string>>& items) {
  const auto fail = [](const char* step, const std::string& name) {
    fprintf(stderr, "%s %s: error %lu\n", step, name.c_str(), GetLastError());
    return false;
  };
  if (!CopyFileA(base.c_str(), out.c_str(), FALSE)) return fail("CopyFileA", base);
  HANDLE update = BeginUpdateResourceA(out.c_str(), FALSE);
  if (!update) return fail("BeginUpdateResourceA", out);
  const WORD polish = MAKELANGID(LANG_POLISH, SUBLANG_DEFAULT);
  for (const auto& [name, bytes] : items) {
    // A null pointer with size 0 would delete the item; an empty one keeps a valid pointer.
    static char nothing = 0;
    void* data = bytes.empty() ? &nothing : const_cast<char*>(bytes.data());
    if (!UpdateResourceA(update, MAKEINTRESOURCEA(10), name.c_str(), polish, data, DWORD(bytes.size()))) {
      fail("UpdateResourceA", name);
      EndUpdateResourceA(update, TRUE);
      return false;
    }
  }
  return EndUpdateResourceA(update, FALSE) != FALSE || fail("EndUpdateResourceA", out);
}

}  // namespace testing_support
