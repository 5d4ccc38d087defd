// Test helpers that every platform shares: files, payload folders and the COM fixture.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Com.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace testing_support {

void ComEnvironmentTest::SetUp() {
  EnvironmentTest::SetUp();
  // The count is taken before the thread joins COM, so whatever the test creates shows up as a
  // difference from it.
  liveBefore_ = platform::LiveComObjects();
  ASSERT_EQ(CoInitialize(), S_OK);
}

void ComEnvironmentTest::TearDown() {
  CoUninitialize();
  platform::ResetComHooks();
  // EXPECT, not ASSERT: after a leak is reported the base class must still take its environment
  // down.
  EXPECT_EQ(platform::LiveComObjects(), liveBefore_);
  EnvironmentTest::TearDown();
}

int ComEnvironmentTest::Live() const { return platform::LiveComObjects() - liveBefore_; }

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The seed must not be zero, since xorshift would then yield zeros for ever. It is fixed, so a
  // shorter pattern is a prefix of a longer one.
  uint32_t x = 2463534242u;  // xorshift32
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return bytes;
}

std::string WritePayload(const std::string& folder, const std::map<std::string, std::string>& files,
                         const std::string& listText) {
  for (const auto& [entry, contents] : files) {
    std::string relative = entry;
    for (char& c : relative)
      if (c == '\\') c = '/';
    const fs::path path = fs::path(folder) / relative;
    fs::create_directories(path.parent_path());
    WriteHostFile(path.string(), contents);
  }
  // Needed when files is empty, as the loop has then made no folder for file.lst.
  fs::create_directories(folder);
  WriteHostFile(folder + "/file.lst", listText);
  return folder;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteHostFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace testing_support
