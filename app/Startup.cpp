#include "app/Startup.h"

#include <memory>

#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/vcl/Dialogs.h"
#include "tools/InstallLog.h"
#include "tools/UninstallWriter.h"

namespace {

// The uninstall record of one run and, when no log was asked for, a log without a file to feed it.
struct UninstallFeed {
  std::unique_ptr<TUninstallWriter> writer;
  std::unique_ptr<TInstallLog> quietLog;
  TInstallLog* fed = nullptr;
  // The forms may outlive the run (the application is the caller's): they keep no pointer to it.
  ~UninstallFeed() {
    if (fed) fed->Attach(nullptr);
    if (Form2 && writer && Form2->Uninstall == writer.get()) Form2->Uninstall = nullptr;
    if (Form2 && quietLog && Form2->Log == quietLog.get()) Form2->Log = nullptr;
  }
};

void CreateForms(const TSetupSwitches& switches, TInstallLog* log, UninstallFeed& feed) {
  Application->Initialize();
  Application->CreateForm(Form2);
  Application->CreateForm(Form3);
  Application->CreateForm(FormLicencja);
  Application->CreateForm(FormLicencjaE);
  if (!switches.Folder.empty()) Form2->Edit1->SetText(switches.Folder);
  feed.writer = TUninstallWriter::ForInstaller(HInstance());
  if (feed.writer) {
    if (!log) log = (feed.quietLog = std::make_unique<TInstallLog>()).get();
    log->Attach(feed.writer.get());
    feed.fed = log;
  }
  Form2->Log = log;
  Form2->Uninstall = feed.writer.get();
  Form2->Unattended = switches.Silent;
  Form2->MakeShortcuts = !switches.NoShortcuts;
  if (log) log->Version(SetupVersion);
}

int ExitCodeOf(const TForm2& form) {
  if (form.FolderRefused) return ecFolderNotCreated;
  if (!form.FinalStatus) return ecNotRun;
  switch (*form.FinalStatus) {
    case stOk: return ecInstalled;
    case stCopyFailed: return ecCopyFailed;
    case stLanguageFailed: return ecLanguageFailed;
    case stRegistryFailed: return ecRegistryFailed;
  }
  return ecNotRun;
}

}  // namespace

void RunSetup(const TSetupSwitches& switches, TInstallLog* log) {
  UninstallFeed feed;
  CreateForms(switches, log, feed);
  Application->Run();
}

int RunUnattended(const TSetupSwitches& switches, TInstallLog* log) {
  // Nobody is there to answer a box: it is logged and answered as Esc would answer it.
  SetMessageBoxSink([log](const TMessageBox& box) {
    if (log) log->MessageBox(box.Title, box.Text);
    const int button = box.CancelButton();
    return button < 0 ? mrCancel : ModalResultOf(box.Buttons[size_t(button)]);
  });
  int code = ecNotRun;
  {
    UninstallFeed feed;
    TApplication application;
    try {
      CreateForms(switches, log, feed);
      // The ready state, as the first show of the window leaves it, with no window made.
      HandleEvent([] { Form2->FormShow(Form2); });
      HandleEvent([] { Form2->BtnDalej->Click(); });
      code = ExitCodeOf(*Form2);
    } catch (const std::exception& error) {
      // The forms come from the installer's own resources: one that cannot be built means a
      // damaged installer.
      application.ShowException(error);
      code = ecDamaged;
    }
  }
  SetMessageBoxSink(nullptr);
  return code;
}
