// The program entry: a view of real windows, the application, the installer's windows and the
// message loop. It takes no command-line options.
#include <cstdio>

#include "app/Startup.h"
#include "platform/Errors.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/View.h"

int main() {
  std::string whyNot;
  std::unique_ptr<ViewBackend> view = OpenNativeView(whyNot);
  if (!view) {
    fprintf(stderr, "_setup: %s\n", whyNot.c_str());
    return 1;
  }
  SetViewBackend(view.get());
  int status = 0;
  {
    TApplication application;
    try {
      RunSetup();
    } catch (const std::exception& error) {
      // A window that cannot be built: say why in the usual error box and end.
      application.ShowException(error);
      status = 1;
    }
  }
  SetViewBackend(nullptr);
  return status;
}
