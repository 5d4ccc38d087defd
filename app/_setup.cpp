// The program entry. Until the window exists, it reads its own payload list and says what it carries.
#include <cstdio>

#include "platform/Errors.h"
#include "tools/MyTools.h"

int main() {
  try {
    TStringList list;
    LoadResList("file_lst", list);
    printf("_setup: version %s, %d files; the installer window is not built yet\n",
           list.Count() ? list[list.Count() - 1].c_str() : "_____", list.Count() ? list.Count() - 1 : 0);
  } catch (const Exception& e) {
    fprintf(stderr, "_setup: %s\n", e.Message.c_str());
    return 1;
  }
  return 0;
}
