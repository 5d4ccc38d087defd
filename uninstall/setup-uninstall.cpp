// The uninstall program's entry: the copy that removes a finished program's file (Windows), /?,
// then the uninstall itself with a confirmation box, or without any box under /S.
#include <memory>

#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/SelfRemoval.h"
#include "platform/SystemBox.h"
#include "uninstall/UninstallLog.h"
#include "uninstall/Uninstaller.h"

namespace {

// The program's file name without its folder and extension, as the usage names it.
std::string ProgramName(const std::string& path) {
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<TCommandArgument> arguments = CommandLineArguments(argc, argv);
  int code = 0;
  if (RunSelfDeleteHelper(arguments, code)) return code;

  const TUninstallSwitches switches = ParseUninstallSwitches(arguments);
  const std::string program = GetModuleFileNameA();
  const std::string title = "Uninstall";
  if (switches.Help) {
    const std::string usage = UninstallUsageText(ProgramName(program));
    WriteToConsole(usage + "\n");
    if (!switches.Silent) ShowSystemBox(title, usage, TBoxKind::Information);
    return ueRemoved;
  }

  std::unique_ptr<TUninstallLog> log;
  if (!switches.LogFile.empty()) {
    log = std::make_unique<TUninstallLog>(switches.LogFile);
    // A log that cannot be written does not stop the uninstall, which has its exit code.
    if (!log->Opened()) log.reset();
  }
  if (log) {
    log->Started(program);
    for (const std::string& ignored : switches.Ignored) log->Ignored(ignored);
  }
  TUninstallPrompts prompts;
  prompts.Confirm = [&](const std::string& text) { return ShowSystemBox(title, text, TBoxKind::Question); };
  prompts.Tell = [&](const std::string& text, bool error) {
    ShowSystemBox(title, text, error ? TBoxKind::Error : TBoxKind::Information);
  };
  code = Uninstall(program, switches.Silent, prompts, log.get());
  if (log) log->ExitCode(code);
  return code;
}
