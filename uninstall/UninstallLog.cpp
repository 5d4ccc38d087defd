/*
 * Writes the uninstall's steps to a file, each as a single UTF-8 line. The methods for particular
 * events only word their text and hand it to Line, the one place that converts and writes. When
 * the file could not be opened, Line returns at once, so callers need no check of their own.
 */
#include "uninstall/UninstallLog.h"

#include <cstdio>
#include <ctime>

#include "platform/CodePage.h"
#include "platform/Utf8.h"

TUninstallLog::TUninstallLog(const std::string& path) : file_(CreateFileA(path)) {}

void TUninstallLog::Line(const std::string& text) {
  if (!file_.Valid()) return;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF counts as one break, so "a\r\nb" becomes "a / b"; a lone CR or LF gives the same. A
    // box text of several lines thus stays one log line.
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += " / ";
    } else {
      line += text[i];
    }
  }
  std::string bytes;
  for (char16_t unit : platform::WideFromAnsi(line)) platform::AppendUtf8(bytes, unit);
  bytes += "\r\n";
  uint64_t written = 0;
  WriteFile(file_, bytes.data(), bytes.size(), &written);
}

void TUninstallLog::Started(const std::string& program) {
  char stamp[64] = "";
  const std::time_t now = std::time(nullptr);
  // gmtime may return null; the stamp then stays empty and the line is still written.
  if (const std::tm* utc = std::gmtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", utc);
  Line(std::string("Started: ") + stamp);
  Line("Uninstall program: " + program);
}

void TUninstallLog::Ignored(const std::string& argument) { Line("Ignored argument: " + argument); }

void TUninstallLog::MessageBox(const std::string& title, const std::string& text) {
  Line("Message box \"" + title + "\": " + text);
}

void TUninstallLog::ExitCode(int code) { Line("Exit code: " + std::to_string(code)); }

std::string ErrorText(uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "in use";
    case ERROR_DIR_NOT_EMPTY: return "folder not empty";
    case ERROR_INVALID_NAME: return "invalid name";
    case ERROR_STOPPED_ON_SYMLINK: return "stopped at a symbolic link";
  }
  return "system error " + std::to_string(code);
}
