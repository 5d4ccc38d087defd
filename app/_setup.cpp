// The program entry: the switches, then either the install without windows (/S) or a view of real
// windows, the application, the installer's windows and the message loop. Without a recognised
// switch it is the interactive installer, exit status included.
#include <cstdio>
#include <memory>

#include "app/SetupSwitches.h"
#include "app/Startup.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/View.h"
#include "tools/InstallLog.h"
#include "tools/MyTools.h"

namespace {

// The installer with its windows; the old exit status: 1 without a view or a window, else 0.
int RunWithWindows(const TSetupSwitches& switches, TInstallLog* log) {
  std::string whyNot;
  std::unique_ptr<ViewBackend> view = OpenNativeView(whyNot);
  if (!view) {
    fputs(("_setup: " + whyNot + "\n").c_str(), stderr);
    if (log) log->Line("No window: " + whyNot);
    return 1;
  }
  SetViewBackend(view.get());
  int status = 0;
  {
    TApplication application;
    try {
      RunSetup(switches, log);
    } catch (const std::exception& error) {
      // A window that cannot be built: say why in the usual error box and end.
      if (log) log->MessageBox(application.Title(), ErrorBoxText(error.what()));
      application.ShowException(error);
      status = 1;
    }
  }
  SetViewBackend(nullptr);
  return status;
}

// /? : the usage on standard output where there is one, and in a box unless /S forbids boxes.
int ShowUsage(const TSetupSwitches& switches) {
  const std::string usage = UsageText(FileNameNoExt(GetModuleFileNameA()));
  WriteToConsole(usage);
  if (switches.Silent) return ecInstalled;
  std::string whyNot;
  std::unique_ptr<ViewBackend> view = OpenNativeView(whyNot);
  if (!view) return ecInstalled;
  SetViewBackend(view.get());
  {
    TApplication application;
    MessageDlg(usage, mtCustom, {mbOK}, 0);
  }
  SetViewBackend(nullptr);
  return ecInstalled;
}

}  // namespace

int main(int argc, char** argv) {
  const TSetupSwitches switches = ParseSwitches(CommandLineArguments(argc, argv));
  if (!switches.Any()) return RunWithWindows(switches, nullptr);

  std::unique_ptr<TInstallLog> log;
  if (!switches.LogFile.empty()) {
    log = std::make_unique<TInstallLog>(switches.LogFile);
    // A log that cannot be written does not stop the install, which has its exit code.
    if (!log->Opened()) log.reset();
  }
  if (log) {
    log->Started(GetModuleFileNameA());
    for (const std::string& ignored : switches.Ignored) log->Ignored(ignored);
  }
  int code = 0;
  if (switches.Help) code = ShowUsage(switches);
  else if (switches.Silent) code = RunUnattended(switches, log.get());
  else code = RunWithWindows(switches, log.get());
  if (log) log->ExitCode(code);
  return code;
}
