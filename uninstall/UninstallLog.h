#pragma once
// The uninstall program's /LOG= file: plain UTF-8 text, one line per step with CR LF, written as each
// step ends. Its own small writer, so that the program links none of the installer's routines.
#include <cstdint>
#include <string>

#include "platform/Files.h"

class TUninstallLog {
 public:
  // Creates the file, or replaces an earlier one; Opened() tells whether that worked.
  explicit TUninstallLog(const std::string& path);
  TUninstallLog(const TUninstallLog&) = delete;
  TUninstallLog& operator=(const TUninstallLog&) = delete;
  bool Opened() const { return file_.Valid(); }

  // One line of text in the system code page; line breaks in it are shown as " / ".
  void Line(const std::string& text);
  void Started(const std::string& program);
  void Ignored(const std::string& argument);
  void MessageBox(const std::string& title, const std::string& text);
  void ExitCode(int code);

 private:
  FileHandle file_;
};

// Words for a system error code as GetLastError gives it ("access denied").
std::string ErrorText(uint32_t code);
