#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Files.h"
#include "tests/support/win32/ResourceWriter.h"
#include "tools/MyTools.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

std::string Unique() {
  static std::mt19937_64 random{std::random_device{}()};
  char text[17];
  snprintf(text, sizeof text, "%016llx", (unsigned long long)random());
  return text;
}

// The lines of a list text, as the installer splits it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

}  // namespace

TempFolder::TempFolder() {
  path_ = (fs::temp_directory_path() / ("setup-test-" + Unique())).string();
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Read-only leftovers of a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
    SetFileAttributesA(it->path().string(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(path_, ignored);
}

void EnvironmentTest::SetUp() { SetCurrentDirectoryA(root_.Path()); }

void EnvironmentTest::TearDown() {
  SetMainInstance(nullptr);
  module_.reset();
  SetCurrentDirectoryA(scratch_.Path());
}

// The packer is a host program that Windows cannot start, so the module is made here with the
// system's resource updater: the payload's list and items, and the files of --resources and --res.
// Only what the tests pass is understood; a missing file fails unless --unchecked is given.
int EnvironmentTest::UseModuleFrom(const std::string& payloadFolder, const std::vector<std::string>& extraArgs) {
  std::vector<std::pair<std::string, std::string>> items;
  bool unchecked = false;
  for (size_t i = 0; i < extraArgs.size(); ++i) {
    const std::string& arg = extraArgs[i];
    const std::string value = i + 1 < extraArgs.size() ? extraArgs[i + 1] : std::string();
    if (arg == "--unchecked") {
      unchecked = true;
    } else if (arg == "--resources") {
      for (const auto& entry : fs::directory_iterator(value)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;
        items.push_back({UpperCaseName(name.substr(0, name.find('.'))), ReadHostFile(entry.path().string())});
      }
      ++i;
    } else if (arg == "--res") {
      const size_t eq = value.find('=');
      items.push_back({UpperCaseName(value.substr(0, eq)), ReadHostFile(value.substr(eq + 1))});
      ++i;
    } else if (arg == "--version-info") {
      ++i;
    }
  }
  const std::string list = ReadHostFile(payloadFolder + "/file.lst");
  items.push_back({"FILE_LST", list});
  const std::vector<std::string> lines = Lines(list);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string relative = lines[i];
    for (char& c : relative)
      if (c == '\\') c = '/';
    const std::string file = payloadFolder + "/" + relative;
    if (!HostExists(file)) {
      if (unchecked) continue;
      ADD_FAILURE() << "the payload has no " << file;
      return 1;
    }
    items.push_back({UpperCaseName(ResourceNameOf(lines[i])), ReadHostFile(file)});
  }
  const std::string out = scratch_.Path() + "\\module-" + Unique() + ".exe";
  if (!WriteResourceModule(SETUP_RESOURCE_BASE, out, items)) {
    ADD_FAILURE() << "cannot write the resources of " << out << ": error " << GetLastError();
    return 1;
  }
  SetMainInstance(nullptr);
  module_ = ImageModule::Load(out);
  modulePath_ = out;
  if (!module_) {
    ADD_FAILURE() << "cannot load " << out << ": error " << GetLastError();
    return 1;
  }
  SetMainInstance(module_.get());
  return 0;
}

void EnvironmentTest::DropItem(const std::string& name) {
  SetMainInstance(nullptr);
  module_.reset();
  // The resource section keeps names in UTF-16; the next letter at the end renames the item and
  // keeps the names in their order while no other name lies between.
  std::string wide;
  for (char c : name) wide += std::string{c, '\0'};
  std::string bytes = ReadHostFile(modulePath_);
  const size_t at = bytes.rfind(wide);
  ASSERT_NE(at, std::string::npos) << name;
  bytes[at + wide.size() - 2]++;
  WriteHostFile(modulePath_, bytes);
  module_ = ImageModule::Load(modulePath_);
  ASSERT_NE(module_, nullptr);
  SetMainInstance(module_.get());
}

int RunPacker(const std::vector<std::string>&, std::string* errors) {
  if (errors) *errors = "the packer is a host program";
  return 127;
}

std::string ShellQuote(const std::string& text) { return "\"" + text + "\""; }

std::map<std::string, std::string> LnkInfo(const std::string&) { return {{"exit", "127"}}; }

bool HostExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

}  // namespace testing_support
