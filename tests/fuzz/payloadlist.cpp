// The packer's list check over any file.lst: refused with a message or accepted, and nothing
// accepted names a path outside the payload folder. The folder is imagined: whether a file exists
// and whether two files are equal follow from their names, so that every check is reached.
#include <cstdint>
#include <string>

#include "packer/PayloadList.h"
#include "platform/Resources.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tools/MyTools.h"

namespace {

size_t Hash(const std::string& text) { return std::hash<std::string>()(text); }

// Written apart from the packer's own rule: a drive or ":", a leading separator, a ".." component.
bool OutsideFolder(std::string entry) {
  for (char& c : entry)
    if (c == '/') c = '\\';
  return entry.find(':') != std::string::npos || (!entry.empty() && entry[0] == '\\') ||
         ("\\" + entry + "\\").find("\\..\\") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const PayloadFolder folder{
      [](const std::string& entry) {
        std::string file = "payload/" + entry;
        for (char& c : file)
          if (c == '\\') c = '/';
        return file;
      },
      [](const std::string& file) { return Hash(file) % 8 != 0; },
      [](const std::string& a, const std::string& b) { return (Hash(a) ^ Hash(b)) % 4 != 0; }};
  const std::set<std::string> ownNames = {"TFORM2", "TFORM3", "TFORMLICENCJA", "TFORMLICENCJAE", "SIDEPICTURE"};

  for (bool unchecked : {false, true}) {
    const PayloadList list = PayloadList::Read(text, "payload/file.lst", ownNames, folder, unchecked);
    if (!list.refusal.empty()) {
      FUZZ_CHECK(!unchecked && list.items.empty());
      continue;
    }
    FUZZ_CHECK(list.items.count("FILE_LST") == 1);
    for (const auto& [name, item] : list.items) {
      FUZZ_CHECK(name == "FILE_LST" || (folder.IsFile(item.file) && name == UpperCaseName(ResourceNameOf(item.entry))));
      FUZZ_CHECK(unchecked || name == "FILE_LST" || !ownNames.count(name));
    }
    if (unchecked) continue;
    FUZZ_CHECK(list.entries.size() <= 65535);
    for (const std::string& entry : list.entries) {
      FUZZ_CHECK(!OutsideFolder(entry));
      FUZZ_CHECK(!entry.empty() && entry.size() <= 65535 && entry[0] != '#');
      FUZZ_CHECK(list.items.count(UpperCaseName(ResourceNameOf(entry))) == 1);
    }
  }
  return 0;
}
