/*
 * Shows a system message box whose buttons and icon follow from kind.
 */
#include "platform/SystemBox.h"

#include "platform/win32/WinApi.h"

bool ShowSystemBox(const std::string& title, const std::string& text, TBoxKind kind) {
  return winapi::SystemBox(title.c_str(), text.c_str(), kind == TBoxKind::Question, kind == TBoxKind::Error);
}
