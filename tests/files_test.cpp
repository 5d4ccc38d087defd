// The emulated file system: drives, separators, letter case, the read-only attribute, sharing.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TestHooks.h"
#include "platform/posix/Environment.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

class FilesTest : public EnvironmentTest {
 protected:
  // Writes a file through the platform and returns whether it worked.
  bool Write(const std::string& path, const std::string& text) {
    FileHandle file = CreateFileA(path);
    if (!file.Valid()) return false;
    uint64_t written = 0;
    return WriteFile(file, text.data(), text.size(), &written) && CloseHandle(file);
  }
};

TEST_F(FilesTest, FreshRootLooksLikeANewProfile) {
  const std::string user = platform::UserName();
  EXPECT_TRUE(DirectoryExists("C:\\windows\\system32"));
  EXPECT_TRUE(DirectoryExists("C:\\users\\" + user + "\\Desktop"));
  EXPECT_TRUE(DirectoryExists("C:\\users\\" + user + "\\Start Menu\\Programs"));
  EXPECT_TRUE(HostExists(Host("hkcu.reg")));
  EXPECT_EQ(ReadHostFile(Host("hkcu.reg")).rfind("REGEDIT4", 0), 0u);
}

TEST_F(FilesTest, DrivesMapToTheRootAndTheHost) {
  EXPECT_EQ(platform::HostPathOf("C:\\windows"), Host("drive_c/windows"));
  EXPECT_EQ(platform::HostPathOf("c:/WINDOWS\\System32"), Host("drive_c/windows/system32"));
  EXPECT_EQ(platform::HostPathOf("Z:\\tmp"), "/tmp");
  EXPECT_EQ(platform::HostPathOf("Q:\\anything"), "");  // no such drive
  ASSERT_EQ(mkdir(Host("drive_q").c_str(), 0755), 0);
  EXPECT_EQ(platform::HostPathOf("Q:\\anything"), Host("drive_q/anything"));
  EXPECT_EQ(platform::WindowsPathOf(Host("drive_c/users")), "C:\\users");
  EXPECT_EQ(platform::WindowsPathOf("/usr/bin"), "Z:\\usr\\bin");
}

TEST_F(FilesTest, PathsAreNormalisedLikeWindowsDoes) {
  struct Case {
    const char* path;
    const char* host;  // relative to the root
  } cases[] = {
      {"C:\\windows\\\\system32", "drive_c/windows/system32"},
      {"C:\\windows\\.\\system32\\", "drive_c/windows/system32"},
      {"C:\\windows\\..\\windows", "drive_c/windows"},
      {"C:\\..\\..\\windows", "drive_c/windows"},  // never above the drive's root
      {"C:\\", "drive_c"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::HostPathOf(c.path), Host(c.host)) << c.path;
}

TEST_F(FilesTest, RelativePathsFollowTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\Windows"));
  EXPECT_EQ(GetCurrentDirectoryA(), "C:\\windows");
  EXPECT_EQ(platform::HostPathOf("system32"), Host("drive_c/windows/system32"));
  EXPECT_EQ(platform::HostPathOf("\\users"), Host("drive_c/users"));
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\no such folder"));
  EXPECT_EQ(GetCurrentDirectoryA(), "C:\\windows");
}

TEST_F(FilesTest, LetterCaseIsIgnoredOnLookUpAndKeptOnCreation) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Data"));
  ASSERT_TRUE(Write("C:\\data\\ZentaX.RU", "first"));
  EXPECT_TRUE(HostExists(Host("drive_c/Data/ZentaX.RU")));
  // Creating over it in another case replaces the existing file and keeps its name.
  ASSERT_TRUE(Write("C:\\DATA\\zentax.ru", "second"));
  EXPECT_EQ(ReadHostFile(Host("drive_c/Data/ZentaX.RU")), "second");
  EXPECT_FALSE(HostExists(Host("drive_c/Data/zentax.ru")));
  // A rename finds it in another case, and a rename onto a name taken in another case is refused.
  ASSERT_TRUE(MoveFileA("C:\\Data\\ZentaX.ru", "C:\\Data\\ZentaX.dll"));
  EXPECT_TRUE(HostExists(Host("drive_c/Data/ZentaX.dll")));
  ASSERT_TRUE(Write("C:\\Data\\other", "x"));
  EXPECT_FALSE(MoveFileA("C:\\Data\\other", "C:\\Data\\ZENTAX.DLL"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadHostFile(Host("drive_c/Data/ZentaX.dll")), "second");
  // Delete in another case.
  EXPECT_TRUE(DeleteFileA("c:\\data\\zentax.DLL"));
  EXPECT_FALSE(HostExists(Host("drive_c/Data/ZentaX.dll")));
  EXPECT_FALSE(DeleteFileA("C:\\Data\\ZentaX.dll"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, ChangesMadeBehindOurBackAreSeen) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Data"));
  ASSERT_TRUE(Write("C:\\Data\\a.txt", "x"));
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\B.TXT"), INVALID_FILE_ATTRIBUTES);
  // Folder times move in clock ticks; a change in the same tick as our own is seen only later.
  usleep(20000);
  WriteHostFile(Host("drive_c/Data/b.txt"), "from elsewhere");
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\B.TXT"), FILE_ATTRIBUTE_NORMAL);
  usleep(20000);
  unlink(Host("drive_c/Data/b.txt").c_str());
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\B.TXT"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesTest, ReadOnlyFilesCannotBeReplacedDeletedOrRenamedOntoEvenByRoot) {
  ASSERT_TRUE(Write("C:\\locked.dll", "keep me"));
  ASSERT_TRUE(Write("C:\\new.dll", "new"));
  ASSERT_TRUE(SetFileAttributesA("C:\\LOCKED.dll", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("C:\\locked.dll"), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CreateFileA("C:\\locked.dll").Valid());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA("C:\\locked.dll"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(MoveFileA("C:\\new.dll", "C:\\locked.dll"));
  EXPECT_EQ(ReadHostFile(Host("drive_c/locked.dll")), "keep me");
  // Renaming a read-only file itself is allowed, as on the target system.
  EXPECT_TRUE(MoveFileA("C:\\locked.dll", "C:\\moved.dll"));
}

TEST_F(FilesTest, AnOpenFileIsNotShared) {
  FileHandle first = CreateFileA("C:\\busy.txt");
  ASSERT_TRUE(first.Valid());
  ASSERT_TRUE(WriteFile(first, "abc", 3, nullptr));
  EXPECT_FALSE(CreateFileA("C:\\BUSY.txt").Valid());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadHostFile(Host("drive_c/busy.txt")), "abc");  // the refused open cut nothing
  first.Close();
  EXPECT_TRUE(CreateFileA("C:\\busy.txt").Valid());
}

TEST_F(FilesTest, FoldersAreCreatedOneLevelOrAllTheWay) {
  EXPECT_FALSE(CreateDirectoryA("C:\\a\\b"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(ForceDirectories("C:\\a\\b\\\\c\\"));
  EXPECT_TRUE(DirectoryExists("C:\\A\\B\\C"));
  EXPECT_FALSE(CreateDirectoryA("C:\\A"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(ForceDirectories("C:\\a"));  // already there
  EXPECT_FALSE(ForceDirectories("Q:\\nowhere"));
  EXPECT_THROW(ForceDirectories(""), EInOutError);
  // A file where a folder should be stops the creation.
  WriteHostFile(Host("drive_c/a/file"), "");
  EXPECT_FALSE(ForceDirectories("C:\\a\\file\\sub"));
  EXPECT_FALSE(DirectoryExists("C:\\a\\file"));
}

TEST_F(FilesTest, MoveNeverReplaces) {
  ASSERT_TRUE(Write("C:\\a.ru", "ru"));
  ASSERT_TRUE(Write("C:\\a.dll", "old"));
  EXPECT_FALSE(MoveFileA("C:\\a.ru", "C:\\a.dll"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadHostFile(Host("drive_c/a.dll")), "old");
  EXPECT_FALSE(MoveFileA("C:\\missing.ru", "C:\\missing.dll"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Only the letter case changes: the same file, renamed.
  EXPECT_TRUE(MoveFileA("C:\\a.ru", "C:\\A.RU"));
  EXPECT_TRUE(HostExists(Host("drive_c/A.RU")));
  EXPECT_FALSE(HostExists(Host("drive_c/a.ru")));
}

TEST_F(FilesTest, SystemAndModulePaths) {
  char buffer[260];
  const uint32_t length = GetSystemDirectoryA(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, length), "C:\\windows\\system32");
  EXPECT_EQ(GetSystemDirectoryA(buffer, 5), length + 1);  // too small: the size needed
  platform::SetSystemDirectoryUnavailable(true);
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
  const std::string module = GetModuleFileNameA();
  EXPECT_EQ(module.rfind("Z:\\", 0), 0u) << module;
  EXPECT_NE(module.find("files_test"), std::string::npos) << module;
}

TEST_F(FilesTest, InvalidNamesAndNetworkPathsAreRefused) {
  for (const char* path : {"C:\\a<b", "C:\\a?b", "C:\\a\"b", "C:\\a|b", "C:\\a*b", "C:\\a:b", "\\\\server\\share\\x", ""})
    EXPECT_FALSE(CreateFileA(path).Valid()) << path;
}
