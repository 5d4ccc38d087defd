/*
 * Checks that an uninstall program and its display name can go into an installer, and hands them
 * back as two named resources. PackUninstaller drives the steps in order: the name, the payload
 * entries, then reading the program and comparing its machine with that of the base. A refusal
 * travels as text, with empty meaning no objection, and the first one ends the run. Machines are
 * compared as short strings built from the PE or ELF header.
 */
#include "packer/UninstallOption.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Resources.h"
#include "tools/UninstallRecord.h"
#include "tools/UninstallWriter.h"

namespace {

// Little-endian. A read that would pass the end gives 0 instead of touching bytes outside the
// string.
uint32_t Get16(const std::string& b, size_t at) {
  return at + 2 <= b.size() ? uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 : 0;
}
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// "PE <machine>" for a Windows image, "ELF <class> <machine>" for an ELF file, else empty.
std::string MachineOf(const std::string& bytes) {
  if (bytes.size() >= 0x40 && bytes.compare(0, 2, "MZ") == 0) {
    // The dword at 0x3C is the file offset of the PE header. The 24 bytes tested for are the
    // signature (4) and the COFF header (20), so the machine at +4 and the characteristics at +22
    // both lie inside. The signature is built with its length because it holds zero bytes.
    const size_t pe = Get32(bytes, 0x3C);
    if (pe + 24 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return "";
    // An executable image, not a library: the loader could not start anything else.
    const uint32_t characteristics = Get16(bytes, pe + 22);
    if (!(characteristics & 0x0002) || (characteristics & 0x2000)) return "";
    return "PE " + std::to_string(Get16(bytes, pe + 4));
  }
  // Byte 4 is the class and the halfword at 18 the machine: a 64-bit x86-64 program gives "ELF 2
  // 62".
  if (bytes.size() >= 20 && bytes.compare(0, 4, "\x7F" "ELF") == 0)
    return "ELF " + std::to_string(uint8_t(bytes[4])) + " " + std::to_string(Get16(bytes, 18));
  return "";
}

}  // namespace

// *fault is written only on failure and not cleared on success, so the caller passes it in empty
// and tests it, not the result: after a read error the bytes got so far are still returned. An
// empty file is no fault here; CheckUninstallProgram refuses it, as it has no machine.
std::string ReadUninstallProgram(const std::string& hostPath, std::string* fault) {
  FILE* f = fopen(hostPath.c_str(), "rb");
  if (!f) {
    *fault = "the uninstall program " + hostPath + " cannot be read: " + strerror(errno);
    return "";
  }
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = ferror(f);
  fclose(f);
  if (failed) *fault = "the uninstall program " + hostPath + " cannot be read";
  return bytes;
}

std::string DefaultUninstallProgram(const std::string& packerFolder, const std::string& base, bool windowsBase) {
  // The folder is joined as it stands, so it must end with its separator.
  if (!windowsBase) return packerFolder + "setup-uninstall";
  // Without a slash in base, npos + 1 wraps to 0: the prefix is empty and the name is relative to
  // the current folder.
  return base.substr(0, base.rfind('/') + 1) + std::string(UninstallProgramName);
}

std::string CheckUninstallName(const std::string& name) {
  if (name.empty()) return "--uninstall needs a display name that is not empty";
  if (name.find('\\') != std::string::npos)
    return "the display name \"" + name + "\" holds \"\\\", which separates registry keys";
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return "the display name holds a control character";
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return "the display name \"" + name + "\" has a character outside ASCII, whose bytes depend on the code page of "
           "the machine that installs";
  // Only ASCII gets this far, so bytes and characters count the same.
  if (name.size() > 255) return "the display name is longer than 255 characters, the most a registry key name holds";
  return "";
}

std::string CheckUninstallProgram(const std::string& path, const std::string& basePath, const std::string& programBytes) {
  // The headers lie in the first pages of the file; the rest of a packed base may be large.
  std::string baseHeader(1 << 16, '\0');
  FILE* f = fopen(basePath.c_str(), "rb");
  // A base that cannot be opened leaves an empty header, so it has no machine and the comparison
  // below refuses.
  baseHeader.resize(f ? fread(baseHeader.data(), 1, baseHeader.size(), f) : 0);
  if (f) fclose(f);
  const std::string base = MachineOf(baseHeader), program = MachineOf(programBytes);
  const bool windows = base.rfind("PE ", 0) == 0;
  // Without the test for empty, two unrecognised files would compare equal and pass.
  if (program.empty() || program != base)
    return "the uninstall program " + path + " is not " +
           (windows ? "a Windows program for the machine of the base" : "a Linux program for the machine of the base");
  return "";
}

std::string CheckEntryForUninstall(const std::string& entry) {
  if (entry.find('\t') != std::string::npos)
    return "entry \"" + entry + "\" holds a TAB, which the uninstall record cannot hold";
  // Both sides are folded, so a name differing only in case is caught. The whole entry is
  // compared, so the same name inside a subfolder passes.
  const std::string upper = UpperCaseName(entry);
  for (const std::string_view own : {UninstallProgramName, UninstallRecordName})
    if (upper == UpperCaseName(own))
      return "entry \"" + entry + "\" would be replaced by the uninstaller's own " + std::string(own);
  return "";
}

std::vector<std::pair<std::string, std::string>> UninstallItems(const std::string& displayName,
                                                                 const std::string& programBytes) {
  return {{TUninstallWriter::ProgramResource, programBytes},
          {TUninstallWriter::SettingsResource, TUninstallWriter::SettingsText(displayName)}};
}

std::vector<std::pair<std::string, std::string>> PackUninstaller(UninstallOption option, const std::vector<std::string>& entries,
                                                                 const std::string& base, bool windowsBase,
                                                                 const std::string& packerFolder, std::string* why) {
  *why = CheckUninstallName(option.DisplayName);
  // *why was just overwritten by the name check, so text left by the caller is gone; the reading
  // step below depends on that.
  for (size_t i = 0; why->empty() && i < entries.size(); ++i) *why = CheckEntryForUninstall(entries[i]);
  if (!why->empty()) return {};
  if (option.Program.empty()) option.Program = DefaultUninstallProgram(packerFolder, base, windowsBase);
  const std::string program = ReadUninstallProgram(option.Program, why);
  if (why->empty()) *why = CheckUninstallProgram(option.Program, base, program);
  if (!why->empty()) return {};
  return UninstallItems(option.DisplayName, program);
}

// Must list the same names as UninstallItems.
std::vector<std::string> UninstallItemNames() {
  return {TUninstallWriter::ProgramResource, TUninstallWriter::SettingsResource};
}
