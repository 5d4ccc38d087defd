#pragma once
// Shared test fixtures: a temporary emulated environment per test, payload folders and packed
// modules built with the real packer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestModule.h"

namespace testing_support {

// A temporary folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Each test runs in a fresh SETUP_ROOT with the current directory reset.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Host path of a file or folder below the root ("drive_c/Program Files/...").
  std::string Host(const std::string& relative) const { return root_.Path() + "/" + relative; }
  // Packs the payload folder into a module and makes it the program's own; returns the packer's exit status.
  int UseModuleFrom(const std::string& payloadFolder, const std::vector<std::string>& extraArgs = {});
  // Takes the RT_RCDATA item of that upper-case name out of the program's module, the rest kept.
  void DropItem(const std::string& name);
  // Flips one bit of the program's module file, at of the item named (or of the file when item is
  // empty), as a damaged download would, and opens the module again.
  void FlipBit(const std::string& item, uint64_t at);
  // Writes bytes over the program's module file at of the item named (or of the file when item is
  // empty), as a damaged or hand-made installer would have them, and opens the module again.
  void Overwrite(const std::string& item, uint64_t at, const std::string& bytes);
  TempFolder root_;
  TempFolder scratch_;
  std::unique_ptr<TestModule> module_;
  std::string modulePath_;
};

// An environment whose thread has joined COM; an object still alive at the end is a leak, and
// the test fails for it. Hooks that withdraw classes or interfaces are undone.
class ComEnvironmentTest : public EnvironmentTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Objects alive now that were not before the test.
  int Live() const;
  int liveBefore_ = 0;
};

// Writes a payload folder: each entry's file (with "\" as folder separator) and file.lst with the
// given raw text. Returns the folder.
std::string WritePayload(const std::string& folder, const std::map<std::string, std::string>& files,
                         const std::string& listText);

// Runs the packer with the arguments; returns its exit status and fills its standard error.
int RunPacker(const std::vector<std::string>& args, std::string* errors = nullptr);

// Bytes of a fixed pseudo-random sequence, in which no stretch repeats another: a piece of it
// written twice, out of order or from the wrong place shows.
std::string Pattern(size_t size);

std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& contents);
bool HostExists(const std::string& path);

// Quotes a text for /bin/sh.
std::string ShellQuote(const std::string& text);
// Reads a shortcut file with lnkinfo (an independent parser): its "label : value" lines, values in
// UTF-8 with their spaces kept, and "exit" with its exit status.
std::map<std::string, std::string> LnkInfo(const std::string& hostPath);

}  // namespace testing_support
