#include "platform/SelfRemoval.h"

#include "platform/Files.h"

bool ScheduleSelfDelete(const std::string& program) {
  if (!DeleteFileA(program) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  const size_t cut = program.find_last_of("\\/");
  // The folder stays when it still holds anything: RemoveDirectoryA removes an empty one only.
  if (cut != std::string::npos && cut > 0) RemoveDirectoryA(program.substr(0, cut));
  return true;
}

bool RunSelfDeleteHelper(const std::vector<TCommandArgument>&, int&) { return false; }
