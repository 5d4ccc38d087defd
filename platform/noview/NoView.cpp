// The program's view when it is built without one of real windows.
#include "platform/vcl/View.h"

std::unique_ptr<ViewBackend> OpenNativeView(std::string& whyNot) {
  whyNot = "this build has no window view; the installer window is not available";
  return nullptr;
}
