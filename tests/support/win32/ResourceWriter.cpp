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
    // Wine's updater refuses an empty item: one zero byte stands in, which ends a list's text just
    // as the end of the item does. (The host's packer writes real empty items.)
    static char zero = 0;
    void* data = bytes.empty() ? &zero : const_cast<char*>(bytes.data());
    const DWORD size = bytes.empty() ? 1 : DWORD(bytes.size());
    if (!UpdateResourceA(update, MAKEINTRESOURCEA(10), name.c_str(), polish, data, size)) {
      fail("UpdateResourceA", name);
      EndUpdateResourceA(update, TRUE);
      return false;
    }
  }
  return EndUpdateResourceA(update, FALSE) != FALSE || fail("EndUpdateResourceA", out);
}

}  // namespace testing_support
