#include "tools/InstallLog.h"

#include "platform/Errors.h"
#include "tools/UninstallWriter.h"

namespace {

// Codes the program's own list lacks: Wine reports a file grown past its limit as a general failure.
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_HANDLE_DISK_FULL = 39;

}  // namespace

void TInstallLog::Version(const std::string& version) { Line("Version: " + version); }

void TInstallLog::Agreement(bool accepted, bool unattended) {
  // unattended is tested first, so accepted has no effect on the wording when it is true.
  Line(unattended ? "Agreement: accepted (unattended install)" : accepted ? "Agreement: accepted" : "Agreement: declined");
}

void TInstallLog::TargetFolder(const std::string& folder) {
  Line("Target folder: " + folder);
  if (record_) record_->TargetFolder(folder);
}

void TInstallLog::FolderNotCreated(const std::string& folder) { Line("Folder not created: " + folder); }

void TInstallLog::FolderCreated(const std::string& folder) {
  Line("Folder created: " + folder);
  if (record_) record_->FolderMade(folder);
}

void TInstallLog::EntryWritten(const std::string& entry, uint64_t size) {
  Line(Format("Written: %s (%llu bytes)", entry.c_str(), static_cast<unsigned long long>(size)));
  if (record_) record_->EntryWritten(entry, size);
}

// A failed entry reaches the record too once its file exists, with the bytes that got there: a
// 10000-byte item that stops at 4096 is recorded with 4096. Without a file only the log line is
// made.
void TInstallLog::EntryFailed(const std::string& entry, const std::string& reason, bool fileMade, uint64_t written) {
  Line("Not written: " + entry + " (" + reason + ")");
  if (record_ && fileMade) record_->EntryWritten(entry, written);
}

void TInstallLog::PayloadFailed(const std::string& reason) { Line("Payload not written: " + reason); }

void TInstallLog::Deleted(const std::string& path, bool done, uint32_t errorCode) {
  Line("Delete " + path + ": " + (done ? std::string("deleted") : "not deleted (" + SystemErrorText(errorCode) + ")"));
}

void TInstallLog::Renamed(const std::string& from, const std::string& to, bool done, uint32_t errorCode) {
  Line("Rename " + from + " to " + to + ": " + (done ? std::string("renamed") : "failed (" + SystemErrorText(errorCode) + ")"));
  // Recorded under the new name only, with 0 as the size; a failed rename leaves the record
  // unchanged.
  if (record_ && done) record_->FileWritten(to, 0);
}

void TInstallLog::RegistryValue(const std::string& key, const std::string& name, const std::string& text, bool written) {
  Line("Registry value HKEY_CURRENT_USER\\" + key + " \"" + name + "\" = \"" + text + "\": " + (written ? "written" : "failed"));
  // The record gets the key and the name but not the text, and only for a value that was really
  // written.
  if (record_ && written) record_->ValueWritten(key, name);
}

void TInstallLog::Shortcut(const std::string& path, bool saved) {
  Line("Shortcut " + path + ": " + (saved ? "saved" : "not saved"));
  if (record_ && saved) record_->ShortcutMade(path);
}

void TInstallLog::ShortcutSkipped(const std::string& shellFolder) {
  Line("Shortcut not made: no \"" + shellFolder + "\" folder in the registry");
}

void TInstallLog::Outcome(const std::string& text) { Line("Outcome: " + text); }

// Codes outside the list keep their number, so 1234 gives "system error 1234". Zero is not listed
// either and would read "system error 0", which is why ExtractResFile tests for ERROR_SUCCESS
// before it words a failed write.
std::string SystemErrorText(uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
    case ERROR_INVALID_DRIVE: return "no such drive";
    case ERROR_GEN_FAILURE: return "the device failed";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "already exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_INVALID_NAME: return "invalid name";
    case ERROR_FILE_TOO_LARGE: return "file too large";
    case ERROR_STOPPED_ON_SYMLINK: return "stopped at a symbolic link";
  }
  return Format("system error %u", unsigned(code));
}
