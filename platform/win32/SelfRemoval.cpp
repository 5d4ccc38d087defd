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

// A path as one quoted argument: the line's parsing takes "\" literally and a path holds no quote.
std::string Quoted(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return " \"" + path + "\"";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ScheduleSelfDelete(const std::string& program, const std::vector<std::string>& thenFolders) {
  std::string temp = winapi::TempFolder();
  if (temp.empty()) return false;
  if (temp.back() != '\\') temp += '\\';
  const std::string process = Format("%lu", static_cast<unsigned long>(winapi::ProcessId()));
  const std::string copy = temp + "_setup-uninstall-" + process + ".exe";
  if (!winapi::CopyFileOver(program.c_str(), copy.c_str())) return false;
  // The copy's file goes when its last handle is closed: this one, which the copy inherits and holds
  // until it ends. Closing it here if the start fails removes the copy at once.
  const intptr_t removedOnClose = winapi::OpenRemovedOnClose(copy.c_str());
  std::string line = "\"" + copy + "\" " + HelperSwitch + process + Quoted(program);
  for (const std::string& folder : thenFolders) line += Quoted(folder);
  // The copy runs from the temporary folder, so that it holds nothing in the folders it empties.
  const bool started = winapi::StartProcess(line, removedOnClose);
  if (removedOnClose != winapi::NoFile) winapi::Close(removedOnClose);
  if (started) return true;
  DeleteFileA(copy);
  return false;
}

bool RunSelfDeleteHelper(const std::vector<TCommandArgument>& arguments, int& code) {
  if (arguments.size() < 2) return false;
  const std::string& first = arguments[0].Text;
  if (!StartsWith(first, HelperSwitch)) return false;
  const unsigned long id = strtoul(first.c_str() + std::string(HelperSwitch).size(), nullptr, 10);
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
  if (code == 0) {
    // Each folder only when empty: RemoveDirectoryA leaves one that holds anything.
    RemoveDirectoryA(FolderOf(program));
    for (size_t i = 2; i < arguments.size(); ++i) RemoveDirectoryA(arguments[i].Text);
  }
  // The copy's own file goes when the handle it inherited is closed as it ends. Where that open was
  // refused, or the system still holds the file then, an administrator's copy is also removed at
  // the next restart (a standard user may not ask that, and the request fails harmlessly).
  winapi::RemoveAtRestart(GetModuleFileNameA().c_str());
  return true;
}
