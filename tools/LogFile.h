#pragma once
// A /LOG= file of the installer or the uninstall program: plain UTF-8 text, one line per step with
// CR LF, written as each step ends so that what was done is on disk even if the program is stopped
// part-way. It needs only the platform layer, so that the uninstall program links none of the
// installer's routines with it.
#include <string>

#include "platform/Files.h"

class TLogFile {
 public:
  // Creates the file, or replaces an earlier one; Opened() tells whether that worked.
  explicit TLogFile(const std::string& path);
  // A log without a file: its lines go nowhere.
  TLogFile() = default;
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;
  bool Opened() const { return file_.Valid(); }

  // One line of text in the system code page; line breaks in it are shown as " / ".
  void Line(const std::string& text);
  // The first lines: the time it started (UTC), then the program's path after its heading
  // ("Installer: ").
  void Started(const char* heading, const std::string& program);
  void Ignored(const std::string& argument);
  void MessageBox(const std::string& title, const std::string& text);
  void ExitCode(int code);

 private:
  FileHandle file_;
};
