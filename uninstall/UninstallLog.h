#pragma once
// The uninstall program's /LOG= file, one line per step of the uninstall.
#include <cstdint>
#include <string>

#include "tools/LogFile.h"

class TUninstallLog : public TLogFile {
 public:
  // Creates the file, or replaces an earlier one; Opened() tells whether that worked.
  explicit TUninstallLog(const std::string& path) : TLogFile(path) {}
  void Started(const std::string& program) { TLogFile::Started("Uninstall program: ", program); }
};

// Words for a system error code as GetLastError gives it ("access denied").
std::string ErrorText(uint32_t code);
