// Shows the installer's windows one at a time, as the program builds them, for screenshots of
// each: tests/screenshots.sh runs it once per window. It is packed with the program's own
// resources; the argument names the window:
//   installer  the installer window as it opens
//   progress   the installer window with the gauge part of the way
//   agreement  the agreement dialog
//   shortcut   the shortcut dialog
//   folder     the folder picker, opened at the root of drive C:
//   error      the error dialog of a folder that cannot be created
//   exception  the default error box of a failure in an event handler
#include <cstdio>
#include <memory>
#include <string>

#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/Errors.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/View.h"

namespace {

void Show(const std::string& which) {
  Application->Initialize();
  Application->CreateForm(Form2);
  Application->CreateForm(Form3);
  Application->CreateForm(FormLicencja);
  Application->CreateForm(FormLicencjaE);
  if (which == "installer") return Application->Run();
  Form2->Show();
  if (which == "progress") {
    Form2->G1->Show();
    Form2->G1->SetProgress(50);
    return Application->Run();
  }
  if (which == "agreement") FormLicencjaE->ShowModal();
  else if (which == "shortcut") Form3->ShowModal();
  else if (which == "folder") {
    std::string folder = "c:\\";
    SelectDirectory(folder, sdAllowCreate | sdPerformCreate | sdPrompt, 0);
  }
  else if (which == "error")
    MessageDlg("Unable to create folder: q:\\Program Files\\Ravok\\TORVANE. \rChose another one.", mtError, {mbOK}, 0);
  else if (which == "exception") Application->ShowException(EResNotFound("Resource file_lst not found"));
  else throw Exception("unknown window " + which);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: setup-gallery installer|progress|agreement|shortcut|folder|error|exception\n");
    return 2;
  }
  std::string whyNot;
  std::unique_ptr<ViewBackend> view = OpenNativeView(whyNot);
  if (!view) {
    fprintf(stderr, "setup-gallery: %s\n", whyNot.c_str());
    return 1;
  }
  SetViewBackend(view.get());
  int status = 0;
  {
    TApplication application;
    try {
      Show(argv[1]);
    } catch (const std::exception& error) {
      fprintf(stderr, "setup-gallery: %s\n", error.what());
      status = 1;
    }
  }
  SetViewBackend(nullptr);
  return status;
}
