#pragma once
// The routines of the installer: payload reading and extraction, shortcuts and the registry.
// Routines that write catch their own failures and report a boolean; LoadResList and
// CreateShortcut let a failure out to the caller.
#include <string>

#include "platform/Resources.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Gauges.h"

// The file-name part of a path (after the last "\" or ":") without its extension.
std::string FileNameNoExt(const std::string& path);

// The item name of a payload entry: space, "-", "." and "\" become "_", nothing else changes.
std::string ResourceNameOf(const std::string& entry);

// Clears the list and fills it with the lines of an RT_RCDATA resource of the installer's own
// module. CR, LF and CR LF end a line; a NUL ends the text. Raises EResNotFound.
void LoadResList(const std::string& name, TStringList& list);

// Splits list text by the same rule into the list (appending).
void ReadListText(const char* data, size_t size, TStringList& list);

class TPayloadDigests;
class TInstallLog;

// What ExtractResFile did with one entry, for the install log: the bytes written, and why it failed.
struct TExtractReport {
  bool Created = false;  // the file was made (or cut), so a failure after it leaves part of the item
  uint64_t Written = 0;
  std::string Reason;
};

// Writes one item to folder + entry, creating the entry's sub-folders first. False on any failure,
// a symbolic link below the folder on the entry's path included; a file already created is left
// as it is. An item whose bytes differ from the digest the installer records for it fails as a
// failed write does.
bool ExtractResFile(HMODULE module, const std::string& folder, const std::string& itemName,
                    const std::string& entry);
// The same with the module's digests read once by the caller for a whole install.
bool ExtractResFile(HMODULE module, const std::string& folder, const std::string& itemName,
                    const std::string& entry, const TPayloadDigests& digests, TExtractReport* report = nullptr);

// Writes every payload file of file_lst into the folder, advancing the gauge after each one; each
// entry's outcome goes to the log when there is one.
bool InstallFiles(const std::string& folder, TGauge& gauge, TInstallLog* log = nullptr);

// Writes a REG_SZ value under a key of the current user, creating the key; false on any failure.
bool WriteRegString(const std::string& keyPath, const std::string& valueName, const std::string& text);

// Saves a shortcut to target in the desktop folder, or in the Start-menu group folder; the shortcut
// file and whether it was saved go to the log when there is one.
void CreateShortcut(const std::string& target, const std::string& arguments, const std::string& workingDirectory,
                    const std::string& group, bool onDesktop, TInstallLog* log = nullptr);

// The system directory, or the empty text when the system cannot supply it.
std::string GetSystemDir();
