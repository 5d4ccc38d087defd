#pragma once
// --uninstall "Display name" [--uninstaller FILE]: the installer carries an uninstall program and its
// settings as two resources of their own, which the install writes into the target folder and
// registers. Without the option nothing here is asked and the installer is packed as before.
#include <string>
#include <utility>
#include <vector>

struct UninstallOption {
  bool On = false;          // --uninstall was given
  std::string DisplayName;
  std::string Program;      // host path of the uninstall program; empty: the default for the base
};

// The one place where the uninstall program's bytes are read, so that a step that changes the file
// before it is packed in (signing it) has a file to work on.
std::string ReadUninstallProgram(const std::string& hostPath, std::string* fault);

// The uninstall program that belongs to a base: setup-uninstall beside the packer for a Linux base,
// uninstall.exe beside a Windows base.
std::string DefaultUninstallProgram(const std::string& packerFolder, const std::string& base, bool windowsBase);

// Why the display name cannot be used, or empty. It names the Uninstall key, so it must be a key
// name ("\" separates keys) with no control character; it must be ASCII, since the code page of the
// machine that installs is not known here.
std::string CheckUninstallName(const std::string& name);
// Why the program cannot be carried, or empty: it must be a program for the machine of the base (an
// executable PE image for a Windows base, an ELF file for a Linux one), told from the first bytes of
// both files.
std::string CheckUninstallProgram(const std::string& path, const std::string& basePath, const std::string& programBytes);

// Why a payload entry cannot be installed beside an uninstaller, or empty: the record cannot hold a
// TAB, and the target folder's own uninstall.exe and uninstall.dat belong to the uninstaller.
std::string CheckEntryForUninstall(const std::string& entry);

// The two resources: name (upper case, with ".") and bytes.
std::vector<std::pair<std::string, std::string>> UninstallItems(const std::string& displayName,
                                                                 const std::string& programBytes);
// All of the above for one pack: the two resources, or a refusal in *why (and nothing).
std::vector<std::pair<std::string, std::string>> PackUninstaller(UninstallOption option, const std::vector<std::string>& entries,
                                                                 const std::string& base, bool windowsBase,
                                                                 const std::string& packerFolder, std::string* why);
// Their names, so that a base's earlier uninstaller is replaced along with its payload.
std::vector<std::string> UninstallItemNames();
