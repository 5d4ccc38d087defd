#include "platform/SelfRemoval.h"

#include "platform/Files.h"

bool ScheduleSelfDelete(const std::string& program, const std::vector<std::string>& thenFolders) {
  if (!DeleteFileA(program) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  const size_t cut = program.find_last_of("\\/");
  // The folders stay when they still hold anything: RemoveDirectoryA removes an empty one only.
  if (cut != std::string::npos && cut > 0) RemoveDirectoryA(program.substr(0, cut));
  for (const std::string& folder : thenFolders) RemoveDirectoryA(folder);
  return true;
}

bool RunSelfDeleteHelper(const std::vector<TCommandArgument>&, int&) { return false; }
