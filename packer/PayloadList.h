#pragma once
// The packer's reading of a payload list: the entries it refuses, with the message it gives, and
// the items it packs. The payload folder is reached only through PayloadFolder, so any list text
// can be checked without touching the disk.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What the check asks of the payload folder.
struct PayloadFolder {
  // The host file that an entry names, whether it exists or not.
  std::function<std::string(const std::string& entry)> FileOf;
  std::function<bool(const std::string& file)> IsFile;
  std::function<bool(const std::string& a, const std::string& b)> SameContents;
};

struct PayloadItem {
  std::string file;   // host file whose bytes the item carries
  std::string entry;  // the first entry that named it
};

struct PayloadList {
  // Why the list is refused; empty when it is accepted.
  std::string refusal;
  // Every line but the version, as read.
  std::vector<std::string> entries;
  // By upper-case item name: the list itself as FILE_LST and one item per existing file.
  std::map<std::string, PayloadItem> items;

  // Reads listText (the bytes of listFile) and checks every entry against the folder and the
  // names of the program's own resources. Unchecked, nothing is refused and only existing files
  // become items.
  static PayloadList Read(std::string_view listText, const std::string& listFile,
                          const std::set<std::string>& ownNames, const PayloadFolder& folder, bool unchecked);
};

// Why an entry may not be packed, or empty when it may.
std::string EntryFault(const std::string& entry);
