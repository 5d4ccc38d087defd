// The installer's routines on the real system: the payload of a packed Windows installer written
// to disk byte for byte, and every way an install stops, with the faults made for real.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/TestHooks.h"
#include "platform/win32/ImageModule.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"

using testing_support::EnvironmentTest;
using testing_support::HostExists;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;
using testing_support::WritePayload;
using V = std::vector<std::string>;

namespace {

// Items reach a test in one of two ways: UseFixture loads a ready-made executable, Pack builds a
// payload from names and contents while the test runs. Either way InstallFiles then writes below
// folder_, and Installed and InstalledExists look there, so a test that changes folder_ moves both
// the target and the checks.
class InstallTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    folder_ = root_.Path() + "\\Program Files\\Ravok\\TORVANE";
    ASSERT_TRUE(ForceDirectories(folder_));
  }
  void UseFixture(const std::string& name) {
    // The main instance is cleared before module_ is assigned, because the assignment lets go of a
    // module loaded earlier and the main instance must not point at it meanwhile. If loading
    // fails, the ASSERT leaves only this helper, and the main instance stays null.
    SetMainInstance(nullptr);
    module_ = ImageModule::Load(std::string(WINE_FIXTURES) + "\\" + name);
    ASSERT_NE(module_, nullptr) << name;
    SetMainInstance(module_.get());
  }
  // Packs the files and the list (entries joined with CR LF) at run time.
  void Pack(const std::map<std::string, std::string>& files, const V& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // The counter gives each call its own payload path, payload1, payload2 and so on, so a test
    // that packs several times does not write into an earlier payload.
    const std::string payload = WritePayload(scratch_.Path() + "\\payload" + std::to_string(++packs_), files, text);
    ASSERT_EQ(UseModuleFrom(payload, {"--unchecked"}), 0);
  }
  std::string Installed(const std::string& relative) { return ReadHostFile(folder_ + "\\" + relative); }
  bool InstalledExists(const std::string& relative) { return HostExists(folder_ + "\\" + relative); }

  std::string folder_;
  TGauge gauge_;
  int packs_ = 0;
};

std::string Payload(const std::string& relative) {
  return ReadHostFile(std::string(WINE_FIXTURES) + "\\payloads\\install\\" + relative);
}

TEST_F(InstallTest, APackedInstallerWritesEveryItemByteForByte) {
  UseFixture("install.exe");
  ASSERT_TRUE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(Installed("readme.txt"), "Read me first.\r\n");
  // Existence is asked for separately, since an empty text alone does not prove that a zero-length
  // item was written.
  EXPECT_TRUE(InstalledExists("empty.dat"));
  EXPECT_EQ(Installed("empty.dat"), "");
  const std::string large = Installed("Data\\large.bin");
  // 40u << 20 is 41,943,040 bytes. The contents are then compared with == inside EXPECT_TRUE,
  // because EXPECT_EQ would print both strings on a mismatch.
  EXPECT_EQ(large.size(), 40u << 20);
  EXPECT_TRUE(large == Payload("Data\\large.bin")) << "the 40 MiB item differs";
  EXPECT_EQ(Installed("Data\\Deeper\\note-1.txt"), "deep");
  EXPECT_FALSE(InstalledExists("file.lst"));
  // The four items checked above make one step each. The list file is neither written to the
  // folder nor counted.
  EXPECT_EQ(gauge_.MaxValue(), 4);
  EXPECT_EQ(gauge_.Progress(), 4);

  // A second install over the first replaces every file again.
  WriteHostFile(folder_ + "\\readme.txt", "changed and longer than before");
  TGauge again;
  // The text put in place beforehand has 30 bytes and the item only 16, so a write that did not
  // cut the file to length would leave 14 old bytes at the end and fail the next check.
  ASSERT_TRUE(InstallFiles(folder_, again));
  EXPECT_EQ(Installed("readme.txt"), "Read me first.\r\n");
}

TEST_F(InstallTest, ExtractResFileWritesOneItemStraightFromTheImage) {
  UseFixture("install.exe");
  // The item is asked for by its resource name, in which the backslash and the dot of
  // Data\large.bin have become underscores. The folder is passed with its closing backslash.
  // Nothing here creates "copy", so the routine has to make the missing subfolder itself.
  EXPECT_TRUE(ExtractResFile(HInstance(), folder_ + "\\", "DATA_LARGE_BIN", "copy\\large.bin"));
  EXPECT_TRUE(Installed("copy\\large.bin") == Payload("Data\\large.bin"));
  // The lower-case name finds its item too, so the lookup ignores case. An item of no bytes still
  // counts as a success and produces a file.
  EXPECT_TRUE(ExtractResFile(HInstance(), folder_ + "\\", "empty_dat", "zero.dat"));
  EXPECT_EQ(Installed("zero.dat"), "");
  // An unknown name must fail before the target is created, or an empty nothing.dat would be left
  // behind.
  EXPECT_FALSE(ExtractResFile(HInstance(), folder_ + "\\", "NOTHING", "nothing.dat"));
  EXPECT_FALSE(InstalledExists("nothing.dat"));
  EXPECT_FALSE(ExtractResFile(nullptr, folder_ + "\\", "README_TXT", "readme.txt"));
}

TEST_F(InstallTest, AMissingItemOfAPackedInstallerStopsTheInstallThere) {
  UseFixture("missing.exe");
  EXPECT_FALSE(InstallFiles(folder_, gauge_));
  // One step was made, for here.txt. The install stops at the missing item without removing what
  // it had already written and without going on to after.txt.
  EXPECT_EQ(gauge_.Progress(), 1);
  EXPECT_EQ(Installed("here.txt"), "here");
  EXPECT_FALSE(InstalledExists("gone.txt"));
  EXPECT_FALSE(InstalledExists("after.txt"));
}

TEST_F(InstallTest, FailuresLeaveWhatTheyShould) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    V lines;
    // Sets up the obstacle once the run's folder exists and before the payload is packed. It is
    // empty (nullptr) for rows whose fault lies in the list itself.
    std::function<void(const std::string& folder)> before;
    int progress;
    // B.txt appears in neither list in the rows where the obstacle itself bears that name: it
    // exists whatever the install does, so those rows are checked by its content or attributes
    // after the loop.
    V written, notWritten;
  };
  const auto readOnly = [](const std::string& folder) {
    WriteHostFile(folder + "\\B.txt", "old");
    ASSERT_TRUE(SetFileAttributesA(folder + "\\B.txt", FILE_ATTRIBUTE_READONLY));
  };
  const auto folderForFile = [](const std::string& folder) { ASSERT_TRUE(CreateDirectoryA(folder + "\\B.txt")); };
  // A plain file takes the name Docs, so the folder needed for Docs\x.txt cannot be created.
  const auto fileForFolder = [](const std::string& folder) { WriteHostFile(folder + "\\Docs", ""); };
  // The order of the rows matters: the loop numbers its folders run1 to run6 by position, and the
  // checks after it name run2, run3 and run5 directly. In each row a.txt succeeds and the second
  // entry fails, hence a progress of 1 throughout.
  const Case cases[] = {
      {"missing item", {{"a.txt", "A"}, {"c.txt", "C"}}, {"a.txt", "b.txt", "c.txt", "1.0"}, nullptr, 1, {"a.txt"}, {"b.txt", "c.txt"}},
      {"read-only file", {{"a.txt", "A"}, {"B.txt", "B"}, {"c.txt", "C"}}, {"a.txt", "B.txt", "c.txt", "1.0"}, readOnly, 1, {"a.txt"}, {"c.txt"}},
      {"folder where a file should be", {{"a.txt", "A"}, {"B.txt", "B"}, {"c.txt", "C"}}, {"a.txt", "B.txt", "c.txt", "1.0"}, folderForFile, 1, {"a.txt"}, {"c.txt"}},
      {"file where a folder should be", {{"a.txt", "A"}, {"Docs\\x.txt", "X"}}, {"a.txt", "Docs\\x.txt", "1.0"}, fileForFolder, 1, {"a.txt"}, {}},
      {"entry leaving the folder", {{"a.txt", "A"}}, {"a.txt", "..\\escaped.txt", "1.0"}, nullptr, 1, {"a.txt"}, {}},
      {"entry with a drive", {{"a.txt", "A"}}, {"a.txt", "C:\\drive.txt", "1.0"}, nullptr, 1, {"a.txt"}, {}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_ = root_.Path() + "\\run" + std::to_string(++run) + "\\TORVANE";
    ASSERT_TRUE(ForceDirectories(folder_));
    if (c.before) c.before(folder_);
    Pack(c.files, c.lines);
    TGauge gauge;
    EXPECT_FALSE(InstallFiles(folder_, gauge));
    EXPECT_EQ(gauge.Progress(), c.progress);
    for (const std::string& f : c.written) EXPECT_TRUE(InstalledExists(f)) << f;
    for (const std::string& f : c.notWritten) EXPECT_FALSE(InstalledExists(f)) << f;
    EXPECT_FALSE(InstalledExists("file.lst"));
  }
  // The target of that row was run5\TORVANE, so "..\escaped.txt" would have landed one level up,
  // in run5.
  EXPECT_FALSE(HostExists(root_.Path() + "\\run5\\escaped.txt"));
  EXPECT_FALSE(HostExists("C:\\drive.txt"));
  // The read-only file was left as it was.
  EXPECT_EQ(ReadHostFile(root_.Path() + "\\run2\\TORVANE\\B.txt"), "old");
  EXPECT_TRUE(GetFileAttributesA(root_.Path() + "\\run3\\TORVANE\\B.txt") & FILE_ATTRIBUTE_DIRECTORY);
}

// The test script mounts a small file system and names it in SETUP_SMALL_DISK (a Windows path).
TEST_F(InstallTest, AFullDiskStopsAtThePartlyWrittenFile) {
  const char* disk = getenv("SETUP_SMALL_DISK");
  // An unset variable and an empty one both skip the test, since filling a disk needs a small one
  // set aside for it.
  if (!disk || !*disk) GTEST_SKIP() << "no small disk (SETUP_SMALL_DISK) on this machine";
  folder_ = std::string(disk) + "\\full-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  ASSERT_TRUE(ForceDirectories(folder_));
  UseFixture("install.exe");
  EXPECT_FALSE(InstallFiles(folder_, gauge_));
  // readme and empty fit; the 40 MiB item does not, and nothing after it is written.
  EXPECT_EQ(gauge_.Progress(), 2);
  EXPECT_EQ(Installed("readme.txt"), "Read me first.\r\n");
  // The file that ran out of space stays on the disk, shorter than the item. The install does not
  // delete it on failure.
  EXPECT_TRUE(InstalledExists("Data\\large.bin"));
  EXPECT_LT(Installed("Data\\large.bin").size(), 40u << 20);
  EXPECT_FALSE(InstalledExists("Data\\Deeper\\note-1.txt"));
}

TEST_F(InstallTest, WriteRegStringStoresTextThatReadsBack) {
  const std::string key = "Software\\_setup tests\\WriteRegString-" +
                          std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  // The value's name is itself a full path. That works because a backslash separates only key
  // names in the registry, not value names.
  ASSERT_TRUE(WriteRegString(key, "Z:\\opt\\VizarU.exe", "RU"));
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
  uint32_t type = 0;
  std::string data;
  // The name is asked for in different case on purpose: the registry keeps the case of a value
  // name but ignores it when looking one up.
  ASSERT_EQ(RegQueryValueExA(opened, "z:\\OPT\\vizaru.EXE", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The stored data includes the closing zero, three bytes for "RU". The length given to the
  // string constructor keeps that zero in the expected text.
  EXPECT_EQ(data, std::string("RU\0", 3));
  RegCloseKey(opened);
}

TEST_F(InstallTest, GetSystemDirFallsBackToNothing) {
  const std::string system = GetSystemDir();
  EXPECT_TRUE(DirectoryExists(system)) << system;
  // The switch outlives this test unless it is set back, so the check between the two calls is an
  // EXPECT, which lets the last line run even when it fails.
  platform::SetSystemDirectoryUnavailable(true);
  EXPECT_EQ(GetSystemDir(), "");
  platform::SetSystemDirectoryUnavailable(false);
}

}  // namespace
