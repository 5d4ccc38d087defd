// The message box of the Linux build: the framework's box in a window of the view the program is
// linked with. Windows has the system's own (platform/win32/SystemBox.cpp).
#include <cstdio>
#include <memory>

#include "platform/SystemBox.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/View.h"

bool ShowSystemBox(const std::string& title, const std::string& text, TBoxKind kind) {
  // One view for the whole run, opened when the first box is shown.
  static std::string whyNot;
  static std::unique_ptr<ViewBackend> view = OpenNativeView(whyNot);
  if (!view) {
    // The framework would take the first button without a view; a question must not be answered Yes.
    fprintf(stderr, "%s: %s\n%s\n", title.c_str(), whyNot.c_str(), text.c_str());
    return false;
  }
  SetViewBackend(view.get());
  TMessageBox box;
  box.Title = title;
  box.Text = text;
  box.Type = kind == TBoxKind::Question ? mtConfirmation : kind == TBoxKind::Error ? mtError : mtInformation;
  box.Buttons = kind == TBoxKind::Question ? TMsgDlgButtons{mbYes, mbNo} : TMsgDlgButtons{mbOK};
  int result = 0;
  {
    TApplication application;
    result = ShowMessageBox(box);
  }
  return result == ModalResultOf(kind == TBoxKind::Question ? mbYes : mbOK);
}
