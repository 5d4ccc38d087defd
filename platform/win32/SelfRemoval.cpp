#include "platform/SelfRemoval.h"

#include <cstdlib>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/win32/WinApi.h"

namespace {

// The switch that makes the program the copy that removes the original; no user types it.
constexpr const char* HelperSwitch = "/_REMOVEAFTER=";

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

bool ScheduleSelfDelete(const std::string& program) {
  std::string temp = winapi::TempFolder();
  if (temp.empty()) return false;
  if (temp.back() != '\\') temp += '\\';
  const std::string process = Format("%lu", static_cast<unsigned long>(winapi::ProcessId()));
  const std::string copy = temp + "_setup-uninstall-" + process + ".exe";
  if (!winapi::CopyFileOver(program.c_str(), copy.c_str())) return false;
  // The copy runs from the temporary folder, so that it holds nothing in the folder it empties.
  if (winapi::StartProcess("\"" + copy + "\" " + HelperSwitch + process + " \"" + program + "\"")) return true;
  DeleteFileA(copy);
  return false;
}

bool RunSelfDeleteHelper(const std::vector<TCommandArgument>& arguments, int& code) {
  if (arguments.size() != 2) return false;
  const std::string& first = arguments[0].Text;
  const std::string prefix = HelperSwitch;
  if (first.size() <= prefix.size() || first.compare(0, prefix.size(), prefix) != 0) return false;
  const unsigned long id = strtoul(first.c_str() + prefix.size(), nullptr, 10);
  const std::string& program = arguments[1].Text;
  code = 1;
  // The program's file stays locked until its process has ended and the system has let go of it.
  winapi::WaitForProcess(uint32_t(id), 60000);
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (DeleteFileA(program) || GetLastError() == ERROR_FILE_NOT_FOUND) {
      code = 0;
      break;
    }
    winapi::Pause(100);
  }
  if (code == 0) RemoveDirectoryA(FolderOf(program));
  // The copy cannot remove itself while it runs; the temporary folder is the system's to clean.
  winapi::RemoveAtRestart(GetModuleFileNameA().c_str());
  return true;
}
