/*
 * Gives each test a throwaway environment on a POSIX host and a module made by running the real
 * packer as a child process. The main instance is a plain pointer to the object module_ owns, so
 * code that replaces the module first clears the main instance, then closes the module. DropItem
 * and Overwrite follow this order around an edit of the file on disk and open the result again;
 * FlipBit works out one changed byte and leaves the rest to Overwrite.
 */
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Com.h"
#include "platform/posix/Environment.h"

namespace fs = std::filesystem;

namespace testing_support {

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "setup-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so pattern holds the folder's real path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The overloads that take an error code report failures there instead of throwing, which a
  // destructor must not do.
  std::error_code ignored;
  // Read-only leftovers of a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void EnvironmentTest::SetUp() {
  setenv("SETUP_ROOT", root_.Path().c_str(), 1);
  platform::ResetEnvironment();
  platform::RootFolder();
}

void EnvironmentTest::TearDown() {
  SetMainInstance(nullptr);
  module_.reset();
  platform::ResetEnvironment();
}

int EnvironmentTest::UseModuleFrom(const std::string& payloadFolder, const std::vector<std::string>& extraArgs) {
  const std::string out = scratch_.Path() + "/module-" + std::to_string(rand()) + ".exe";
  std::vector<std::string> args = {"--base", SETUP_BINARY_DIR "/setup-bare", "--payload", payloadFolder, "--out", out};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const int status = RunPacker(args);
  // The module in use is replaced only after the packer succeeds; on failure the earlier one stays
  // open and current.
  if (status != 0) return status;
  SetMainInstance(nullptr);
  module_ = ResourceTable::Open(out);
  SetMainInstance(module_.get());
  return 0;
}

void EnvironmentTest::DropItem(const std::string& name) {
  const std::string path = module_->HostPath();
  SetMainInstance(nullptr);
  module_.reset();
  std::string bytes = ReadHostFile(path);
  // Takes the last place that spells the name, leaving earlier bytes with the same text alone.
  // "FILE_LST", for example, becomes "FILE_LSU", which a search for the old name no longer finds.
  const size_t at = bytes.rfind(name);
  ASSERT_NE(at, std::string::npos) << name;
  // The next letter at the end keeps the table in its order while no other name lies between.
  bytes[at + name.size() - 1]++;
  WriteHostFile(path, bytes);
  module_ = ResourceTable::Open(path);
  SetMainInstance(module_.get());
}

void EnvironmentTest::FlipBit(const std::string& item, uint64_t at) {
  ASSERT_TRUE(module_);
  if (!item.empty()) {
    const ResourceItem* found = module_->Find(RT_RCDATA, item);
    ASSERT_NE(found, nullptr) << item;
    ASSERT_LT(at, found->Size) << item;
    // From here on at counts from the start of the file, which is why Overwrite is called below
    // with no item name.
    at += module_->OffsetOf(*found);
  }
  const std::string bytes = ReadHostFile(module_->HostPath());
  ASSERT_LT(at, bytes.size());
  // Flips bit 3 alone: 'a' (0x61) becomes 'i' (0x69).
  Overwrite("", at, std::string(1, char(bytes[at] ^ 0x08)));
}

void EnvironmentTest::Overwrite(const std::string& item, uint64_t at, const std::string& bytes) {
  ASSERT_TRUE(module_);
  const std::string path = module_->HostPath();
  if (!item.empty()) {
    const ResourceItem* found = module_->Find(RT_RCDATA, item);
    ASSERT_NE(found, nullptr) << item;
    ASSERT_LE(at + bytes.size(), found->Size) << item;
    // Worked out while the module is still open, because found points into it.
    at += module_->OffsetOf(*found);
  }
  SetMainInstance(nullptr);
  module_.reset();
  std::string file = ReadHostFile(path);
  ASSERT_LE(at + bytes.size(), file.size());
  // Replaces as many bytes as it writes, so the file keeps its size and the offsets of everything
  // after them.
  file.replace(size_t(at), bytes.size(), bytes);
  WriteHostFile(path, file);
  module_ = ResourceTable::Open(path);
  SetMainInstance(module_.get());
}

int RunPacker(const std::vector<std::string>& args, std::string* errors) {
  char errorsPath[] = "/tmp/setup-pack-stderr-XXXXXX";
  // Standard error goes to a file rather than a pipe, so the parent can simply wait: the child
  // cannot block on a full pipe that nobody reads.
  const int errorsFd = mkstemp(errorsPath);
  const pid_t child = fork();
  if (child == 0) {
    dup2(errorsFd, 2);
    std::vector<char*> argv = {const_cast<char*>(SETUP_PACK)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(SETUP_PACK, argv.data());
    // Reached only when execv fails. _exit leaves the buffers and exit handlers copied from the
    // parent untouched, so no test output is written twice.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(errorsFd);
  if (errors) *errors = ReadHostFile(errorsPath);
  unlink(errorsPath);
  // 127 therefore means the packer could not be started, and 128 that it did not exit by itself,
  // for example after a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string opened again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// lnkinfo's "label : value" lines; values are UTF-8 and keep their spaces.
std::map<std::string, std::string> LnkInfo(const std::string& hostPath) {
  std::map<std::string, std::string> fields;
  FILE* pipe = popen(("lnkinfo " + ShellQuote(hostPath) + " 2>&1").c_str(), "r");
  if (!pipe) return fields;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Splits at the first ": ", so a value may hold further ones. Lines without it are passed
    // over, and a label seen twice keeps its last value.
    const size_t colon = text.find(": ");
    if (colon == std::string::npos) continue;
    std::string label = text.substr(0, colon);
    label.erase(0, label.find_first_not_of("\t "));
    label.erase(label.find_last_not_of("\t ") + 1);
    fields[label] = text.substr(colon + 2);
  }
  fields["exit"] = std::to_string(pclose(pipe));
  return fields;
}

bool HostExists(const std::string& path) {
  struct stat info;
  // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
  // existing.
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace testing_support
