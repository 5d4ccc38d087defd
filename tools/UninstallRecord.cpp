/*
 * Turns the record of an install into text and back, strictly in both directions. Reading goes
 * from ReadUninstallRecord, which tells a missing file from an unreadable one, to
 * ParseUninstallRecord and on to Parse, which walks the lines and stops at the first malformed
 * one. Writing builds the whole text aside and hands it over only when each field passed its
 * checks. Either way the caller gets a complete result or none.
 */
#include "tools/UninstallRecord.h"

#include "platform/Files.h"

namespace {

// The fields of one line, split at each TAB.
std::vector<std::string_view> Fields(std::string_view line) {
  // An empty line still gives one empty field, so Parse may read f[0] without a test; "key"
  // followed by a TAB gives two, the second empty.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The length 4 is given because the set itself holds a NUL, at which a plain C string would end.
// Empty text passes here.
bool Storable(std::string_view text) { return text.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string_view::npos; }

}  // namespace

namespace {

TRecordStatus Parse(std::string_view text, TUninstallRecord& record) {
  bool header = false, key = false, folder = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without LF runs to the end of the text; start then lands past the size and ends
    // the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!header) {
      if (line != UninstallRecordHeader) return TRecordStatus::NotOurs;
      header = true;
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    const std::string_view tag = f[0];
    // A known tag with a field too few or too many is a damaged record, never guessed at.
    const auto fieldsAre = [&](size_t n) { return f.size() == n && !f[1].empty(); };
    if (tag == "key" || tag == "folder") {
      bool& seen = tag == "key" ? key : folder;
      // fieldsAre tests the count before it touches f[1], which a lone tag does not have; the "\"
      // test below relies on that order.
      if (seen || !fieldsAre(2)) return TRecordStatus::NotOurs;
      // A key name with "\" would lead the removal of the entry to some other key.
      if (tag == "key" && f[1].find('\\') != std::string_view::npos) return TRecordStatus::NotOurs;
      seen = true;
      (tag == "key" ? record.Key : record.Folder) = std::string(f[1]);
    } else if (tag == "file" || tag == "shortcut" || tag == "dir") {
      if (!fieldsAre(2)) return TRecordStatus::NotOurs;
      (tag == "file" ? record.Files : tag == "shortcut" ? record.Shortcuts : record.Folders).emplace_back(f[1]);
    } else if (tag == "value") {
      // Only the key must be filled: a line ending in a TAB has an empty third field, the name of
      // a key's default value.
      if (!fieldsAre(3)) return TRecordStatus::NotOurs;
      record.Values.push_back({std::string(f[1]), std::string(f[2])});
    }
  }
  return header && key && folder ? TRecordStatus::Read : TRecordStatus::NotOurs;
}

}  // namespace

TRecordStatus ParseUninstallRecord(std::string_view text, TUninstallRecord& record) {
  record = {};
  const TRecordStatus status = Parse(text, record);
  // Nothing of a record that is not ours may be acted on, not even its first lines.
  if (status != TRecordStatus::Read) record = {};
  return status;
}

TRecordStatus ReadUninstallRecord(const std::string& path, TUninstallRecord& record) {
  record = {};
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    const uint32_t code = GetLastError();
    // Other codes, such as access denied, do not show that the file is absent.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? TRecordStatus::Missing
                                                                         : TRecordStatus::Unreadable;
  }
  std::string text;
  if (!ReadFileToString(path, text)) return TRecordStatus::Unreadable;
  return ParseUninstallRecord(text, record);
}

bool SerializeUninstallRecord(const TUninstallRecord& record, std::string& text) {
  std::string out(UninstallRecordHeader);
  out += "\r\n";
  bool ok = true;
  const auto line = [&](std::string_view tag, std::string_view first, const std::string* second = nullptr) {
    ok = ok && !first.empty() && Storable(first) && (!second || Storable(*second));
    out.append(tag).append("\t").append(first);
    if (second) out.append("\t").append(*second);
    out += "\r\n";
  };
  // Assigned, not combined, so it must stay ahead of the first line() call, whose failure it would
  // otherwise wipe out.
  ok = record.Key.find('\\') == std::string::npos;
  line("key", record.Key);
  line("folder", record.Folder);
  for (const std::string& file : record.Files) line("file", file);
  for (const TUninstallValue& value : record.Values) line("value", value.Key, &value.Name);
  for (const std::string& shortcut : record.Shortcuts) line("shortcut", shortcut);
  for (const std::string& folder : record.Folders) line("dir", folder);
  if (!ok) return false;
  text = std::move(out);
  return true;
}

std::string UninstallKeyPath(const std::string& key) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
}
