#pragma once
// The install log of /LOG=, one line per step of the install. The install command feeds it at the
// steps it already reports; it keeps no state of the install itself.
#include <cstdint>
#include <string>

#include "tools/LogFile.h"

class TUninstallWriter;

class TInstallLog : public TLogFile {
 public:
  // Creates the file, or replaces an earlier one; Opened() tells whether that worked. Without a
  // path: a log without a file, for an install that keeps an uninstall record but was asked for no log.
  using TLogFile::TLogFile;
  // The uninstall record, fed at the steps below that write something; null for none.
  void Attach(TUninstallWriter* record) { record_ = record; }

  void Started(const std::string& installer) { TLogFile::Started("Installer: ", installer); }
  void Version(const std::string& version);
  void Agreement(bool accepted, bool unattended);
  void TargetFolder(const std::string& folder);
  void FolderNotCreated(const std::string& folder);
  // A folder the install created (the target folder or one above it, a shortcuts' group).
  void FolderCreated(const std::string& folder);
  void EntryWritten(const std::string& entry, uint64_t size);
  // fileMade: the entry's file was created (or cut) before the failure, so it holds part of the item.
  void EntryFailed(const std::string& entry, const std::string& reason, bool fileMade = false, uint64_t written = 0);
  void PayloadFailed(const std::string& reason);
  // errorCode: GetLastError() after the call, read only when it failed.
  void Deleted(const std::string& path, bool done, uint32_t errorCode);
  void Renamed(const std::string& from, const std::string& to, bool done, uint32_t errorCode);
  void RegistryValue(const std::string& key, const std::string& name, const std::string& text, bool written);
  void Shortcut(const std::string& path, bool saved);
  void ShortcutSkipped(const std::string& shellFolder);
  void Outcome(const std::string& text);

 private:
  TUninstallWriter* record_ = nullptr;
};

// Words for a system error code as GetLastError gives it ("access denied").
std::string SystemErrorText(uint32_t code);
