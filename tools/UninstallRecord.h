#pragma once
// The record of what an install wrote, kept beside the uninstall program as uninstall.dat: text in
// the program's code page, CR LF line ends, one TAB between the fields of a line. The install writes
// it; the uninstall program reads it and removes exactly what it names, nothing it guesses.
#include <string>
#include <string_view>
#include <vector>

// The first line of every record; a file that starts otherwise is not one of ours.
inline constexpr std::string_view UninstallRecordHeader = "_setup uninstall record 1";
// The names of the two files the install puts into the target folder itself.
inline constexpr std::string_view UninstallProgramName = "uninstall.exe";
inline constexpr std::string_view UninstallRecordName = "uninstall.dat";

// A registry value the install wrote: its key below HKEY_CURRENT_USER and its name.
struct TUninstallValue {
  std::string Key;
  std::string Name;
  bool operator==(const TUninstallValue&) const = default;
};

struct TUninstallRecord {
  std::string Key;     // the key's name under Software\Microsoft\Windows\CurrentVersion\Uninstall
  std::string Folder;  // the target folder as the install used it
  std::vector<std::string> Files;      // full paths, in the order they were written
  std::vector<TUninstallValue> Values;
  std::vector<std::string> Shortcuts;  // full paths of the .lnk files
  // Folders the install created where none was (the target folder's chain, the shortcuts' group),
  // in the order made; an uninstall removes them once they are empty. Records of older installs have
  // none.
  std::vector<std::string> Folders;
  bool operator==(const TUninstallRecord&) const = default;
};

enum class TRecordStatus {
  Read,      // the record is in the result
  Missing,   // there is no file of that name (nothing to uninstall)
  NotOurs,   // the first line differs, or a line of ours is malformed: nothing may be removed by it
  Unreadable,  // the file is there but cannot be read
};

// Reads the text of a record. Lines may end in CR LF or LF alone; lines of a tag this version does not
// know are skipped, so later versions can add some. A header that differs, a "key" or "folder" line
// missing or given twice, a known line with the wrong number of fields or an empty path gives NotOurs.
TRecordStatus ParseUninstallRecord(std::string_view text, TUninstallRecord& record);
TRecordStatus ReadUninstallRecord(const std::string& path, TUninstallRecord& record);

// The record's text, every line ended by CR LF. False, with nothing produced, when a text holds a TAB,
// CR, LF or NUL (the format could not give it back), a path or the key is empty, or the key holds "\".
bool SerializeUninstallRecord(const TUninstallRecord& record, std::string& text);

// The key's path below HKEY_CURRENT_USER where the uninstall entry of that name lives.
std::string UninstallKeyPath(const std::string& key);
