/*
 * Turns the text of a payload list into the map of items to pack, stopping at the first entry it
 * has to refuse. Each entry is reduced to an upper-case resource name, and several entries may
 * meet in one item as long as their files agree. The list itself goes into the map before the
 * entries, so that they are compared with it too.
 */
#include "packer/PayloadList.h"

#include "platform/Errors.h"
#include "platform/Resources.h"
#include "tools/MyTools.h"

std::string EntryFault(const std::string& entry) {
  if (entry.size() > 65535) return "is longer than 65,535 characters";
  if (entry.find(':') != std::string::npos) return "names a drive or holds \":\"";
  if (!entry.empty() && entry[0] == '#') return "begins with \"#\", which the look-up takes as a number";
  if (!entry.empty() && (entry[0] == '\\' || entry[0] == '/')) return "begins with \"\\\"";
  size_t start = 0;
  // Runs one step past the end so that the last component is tested as well: "a\.." is refused,
  // while "a..b" passes.
  for (size_t i = 0; i <= entry.size(); ++i) {
    if (i == entry.size() || entry[i] == '\\' || entry[i] == '/') {
      if (entry.compare(start, i - start, "..") == 0) return "has a \"..\" component";
      start = i + 1;
    }
  }
  return "";
}

PayloadList PayloadList::Read(std::string_view listText, const std::string& listFile,
                              const std::set<std::string>& ownNames, const PayloadFolder& folder, bool unchecked) {
  PayloadList result;
  TStringList lines;
  ReadListText(listText.data(), listText.size(), lines);
  // The last line, the version, is left out; an empty list gives no entries.
  for (int i = 0; i + 1 < lines.Count(); ++i) result.entries.push_back(lines[i]);
  // Drops the items gathered so far but keeps the entries.
  const auto refuse = [&](std::string message) {
    result.refusal = std::move(message);
    result.items.clear();
    return result;
  };
  if (!unchecked) {
    if (lines.Count() == 0) return refuse("file.lst is empty: its last line must give the version");
    if (lines.Count() - 1 > 65535)
      return refuse(Format("file.lst has %d entries; at most 65,535 can be installed", lines.Count() - 1));
  }
  result.items["FILE_LST"] = {listFile, "file.lst"};
  for (size_t i = 0; i < result.entries.size(); ++i) {
    const std::string& entry = result.entries[i];
    const std::string name = UpperCaseName(ResourceNameOf(entry));
    const std::string file = folder.FileOf(entry);
    // An empty entry counts as missing, whatever the folder says of its path.
    const bool exists = folder.IsFile(file) && !entry.empty();
    auto it = result.items.find(name);
    if (!unchecked) {
      const std::string where = Format("entry %d \"%s\"", int(i + 1),
                                       entry.size() > 200 ? (entry.substr(0, 200) + "...").c_str() : entry.c_str());
      const std::string fault = EntryFault(entry);
      if (!fault.empty()) return refuse(where + " " + fault);
      if (!exists) return refuse(where + ": the file " + file + " is missing");
      if (ownNames.count(name) && name != "FILE_LST")
        return refuse(where + ": its item name " + name + " is one of the program's own resources");
      if (it != result.items.end() && it->second.file != file && !folder.SameContents(it->second.file, file))
        return refuse(where + ": its item name " + name + " is also that of \"" + it->second.entry + "\", whose file differs");
    }
    // The first entry with a name keeps it; unchecked, a later one with a differing file is passed
    // over silently.
    if (exists && it == result.items.end()) result.items[name] = {file, entry};
  }
  return result;
}
