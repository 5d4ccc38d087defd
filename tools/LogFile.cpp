#include "tools/LogFile.h"

#include <ctime>

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/Utf8.h"

TLogFile::TLogFile(const std::string& path) : file_(CreateFileA(path)) {}

void TLogFile::Line(const std::string& text) {
  if (!file_.Valid()) return;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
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

void TLogFile::Started(const char* heading, const std::string& program) {
  char stamp[64] = "";
  const std::time_t now = std::time(nullptr);
  if (const std::tm* utc = std::gmtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", utc);
  Line(std::string("Started: ") + stamp);
  Line(heading + program);
}

void TLogFile::Ignored(const std::string& argument) { Line("Ignored argument: " + argument); }

void TLogFile::MessageBox(const std::string& title, const std::string& text) {
  Line("Message box \"" + title + "\": " + text);
}

void TLogFile::ExitCode(int code) { Line(Format("Exit code: %d", code)); }
