#pragma once
// The install side of the uninstaller. An installer packed with an uninstall program carries it and
// its settings as two resources; the install then puts the program and the record of what it wrote
// (uninstall.dat) into the target folder and registers the program under the current user's
// Uninstall key. The record is fed by the install log at the steps the log already reports, so
// there is one account of the install, not two.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/Resources.h"
#include "tools/UninstallRecord.h"

class TInstallLog;

class TUninstallWriter {
 public:
  // The names hold ".", which ResourceNameOf never leaves in an item name, so no payload item can
  // take them.
  static constexpr const char* ProgramResource = "UNINSTALL.EXE";
  static constexpr const char* SettingsResource = "UNINSTALL.INI";

  // The settings resource's text for a display name: "DisplayName=<name>" and CR LF.
  static std::string SettingsText(const std::string& displayName);

  // The writer of an installer that carries the settings, or null for one that does not, which then
  // installs exactly as it did before uninstallers existed. Settings without a usable display name,
  // or that differ from the installer's digest, count as absent.
  static std::unique_ptr<TUninstallWriter> ForInstaller(HMODULE module);

  TUninstallWriter(HMODULE module, std::string displayName);

  // What the install did, in its order, as the log reports it. Paths are as the install built them.
  void TargetFolder(const std::string& folder);
  // A list entry whose file the install made, whole or in part (entry relative to the folder).
  void EntryWritten(const std::string& entry, uint64_t bytes);
  void FileWritten(const std::string& path, uint64_t bytes);
  void ValueWritten(const std::string& key, const std::string& name);
  // After Commit the record on disk is rewritten at once with the shortcut in it.
  void ShortcutMade(const std::string& path);
  // A folder the install created where there was none (never one that was there before); after
  // Commit the record is rewritten at once with it.
  void FolderMade(const std::string& path);

  // Ends the install command's own steps: when anything was written, writes the uninstall program
  // and the record into the target folder and registers the Uninstall key (only once the program
  // is in place, so the key never names a missing program). Each step's result goes to the log
  // when there is one. Whatever an earlier record of that folder named and this install did not
  // write stays in the new record, so that nothing is orphaned by installing twice.
  void Commit(const std::string& version, TInstallLog* log);

 private:
  bool WriteRecord(TInstallLog* log);
  bool WriteProgram(TInstallLog* log);
  bool Register(const std::string& version, TInstallLog* log);
  void Keep(std::vector<std::string>& list, const std::string& path);

  HMODULE module_;
  TUninstallRecord record_;
  std::set<std::string> seen_;  // upper-cased paths of the record, for one line per file
  uint64_t bytes_ = 0;
  bool anything_ = false;
  bool committed_ = false;
};
