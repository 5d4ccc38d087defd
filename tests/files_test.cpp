// The emulated file system: drives, separators, letter case, the read-only attribute, sharing,
// links below a folder, host names in UTF-8, and resource items written from the module's file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/TestHooks.h"
#include "platform/Resources.h"
#include "platform/posix/Environment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/posix/FileSizeLimit.h"

using namespace testing_support;
namespace fs = std::filesystem;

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

// A program file written in the emulation can be run from its place, as any ".exe" can on the
// target system; other files get no execute bit, and the read-only attribute (the owner-write bit)
// works on a program as on any file.
TEST_F(FilesTest, AProgramWrittenHereCanBeRunAndKeepsTheReadOnlyRule) {
  struct Case {
    const char* what;
    std::function<FileHandle()> create;
    const char* host;
    bool runnable;
  } cases[] = {
      {"created", [] { return CreateFileA("C:\\uninstall.exe"); }, "drive_c/uninstall.exe", true},
      {"upper case", [] { return CreateFileA("C:\\SETUP.EXE"); }, "drive_c/SETUP.EXE", true},
      {"below a folder", [] { return CreateFileBelow("C:\\", "Tools\\run.Exe"); }, "drive_c/Tools/run.Exe", true},
      {"a library", [] { return CreateFileA("C:\\module.dll"); }, "drive_c/module.dll", false},
      {"\"exe\" without its dot", [] { return CreateFileA("C:\\notexe"); }, "drive_c/notexe", false},
      {"an older file replaced", [&] {
         WriteHostFile(Host("drive_c/old.exe"), "no execute bit");
         chmod(Host("drive_c/old.exe").c_str(), 0644);
         return CreateFileA("C:\\old.exe");
       }, "drive_c/old.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHandle file = c.create();
    ASSERT_TRUE(file.Valid());
    uint64_t written = 0;
    ASSERT_TRUE(WriteFile(file, "MZ", 2, &written));
    ASSERT_TRUE(CloseHandle(file));
    struct stat info {};
    ASSERT_EQ(stat(Host(c.host).c_str(), &info), 0);
    EXPECT_EQ((info.st_mode & S_IXUSR) != 0, c.runnable);
    EXPECT_EQ(info.st_mode & (S_IXGRP | S_IXOTH), 0u);
    EXPECT_EQ(GetFileAttributesA(platform::WindowsPathOf(Host(c.host))), FILE_ATTRIBUTE_NORMAL);
  }
  ASSERT_TRUE(SetFileAttributesA("C:\\uninstall.exe", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("C:\\uninstall.exe"), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CreateFileA("C:\\uninstall.exe").Valid());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA("C:\\uninstall.exe"));
  ASSERT_TRUE(SetFileAttributesA("C:\\uninstall.exe", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("C:\\uninstall.exe"));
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

TEST_F(FilesTest, AReplacingMoveTakesTheNameOfAFileButNotOfAReadOnlyFileOrAFolder) {
  struct Case {
    const char* name;
    std::function<void()> before;
    const char* to;
    bool moved;
    uint32_t error;
  };
  const Case cases[] = {
      {"a free name", [] {}, "C:\\Data\\record.dat", true, ERROR_SUCCESS},
      // The existing name keeps its letter case, as a replaced file's does.
      {"a taken name, in another case", [this] { Write("C:\\Data\\Record.DAT", "old"); }, "C:\\Data\\record.dat", true,
       ERROR_SUCCESS},
      {"a read-only file",
       [this] {
         Write("C:\\Data\\record.dat", "old");
         SetFileAttributesA("C:\\Data\\record.dat", FILE_ATTRIBUTE_READONLY);
       },
       "C:\\Data\\record.dat", false, ERROR_ACCESS_DENIED},
      {"a folder", [] { CreateDirectoryA("C:\\Data\\record.dat"); }, "C:\\Data\\record.dat", false, ERROR_ACCESS_DENIED},
      {"a missing folder", [] {}, "C:\\Nowhere\\record.dat", false, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("drive_c/Data"));
    ASSERT_TRUE(ForceDirectories("C:\\Data"));
    c.before();
    ASSERT_TRUE(Write("C:\\Data\\record.new", "new"));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MoveFileExA("C:\\Data\\record.new", c.to, MOVEFILE_REPLACE_EXISTING), c.moved);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(HostExists(Host("drive_c/Data/record.new")), !c.moved);
    std::string text;
    ReadFileToString(c.to, text);
    EXPECT_EQ(text, c.moved ? "new" : c.error == ERROR_ACCESS_DENIED && !DirectoryExists(c.to) ? "old" : "");
    std::filesystem::permissions(Host("drive_c/Data"), std::filesystem::perms::all, std::filesystem::perm_options::add);
    for (const auto& e : std::filesystem::directory_iterator(Host("drive_c/Data")))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  }
  EXPECT_FALSE(MoveFileExA("C:\\Data\\record.new", "C:\\Data\\x", 0x4));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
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

TEST_F(FilesTest, CreatingAFileBelowAFolderFindsAndMakesItsSubfolders) {
  ASSERT_TRUE(CreateDirectoryA("C:\\T"));
  ASSERT_TRUE(CreateDirectoryA("C:\\T\\DOCS"));
  WriteHostFile(Host("drive_c/T/DOCS/Read Me.txt"), "a longer old text");
  struct Case {
    const char* folder;
    const char* entry;
    const char* host;  // where the bytes land, below drive_c
  } cases[] = {
      {"C:\\T", "new.txt", "T/new.txt"},
      {"C:\\T\\", "docs\\read me.TXT", "T/DOCS/Read Me.txt"},  // both found in another case
      {"C:\\T", "DOCS\\READ ME.TXT", "T/DOCS/Read Me.txt"},      // the file found in another case
      {"c:\\t\\\\", "Docs\\\\Help\\.\\a.txt", "T/DOCS/Help/a.txt"},
      {"C:\\T", "x/y\\z.txt", "T/x/y/z.txt"},
  };
  for (const Case& c : cases) {
    FileHandle file = CreateFileBelow(c.folder, c.entry);
    ASSERT_TRUE(file.Valid()) << c.entry << ": error " << GetLastError();
    ASSERT_TRUE(WriteFile(file, "new", 3, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadHostFile(Host(std::string("drive_c/") + c.host)), "new") << c.entry;
  }
  EXPECT_FALSE(HostExists(Host("drive_c/T/docs")));
  // As CreateFileA: no sharing, and a read-only file or a missing folder fail.
  FileHandle open = CreateFileBelow("C:\\T", "new.txt");
  EXPECT_FALSE(CreateFileBelow("C:\\T", "NEW.TXT").Valid());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  chmod(Host("drive_c/T/DOCS/Read Me.txt").c_str(), 0444);
  EXPECT_FALSE(CreateFileBelow("C:\\T", "Docs\\Read Me.txt").Valid());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadHostFile(Host("drive_c/T/DOCS/Read Me.txt")), "new");
  EXPECT_FALSE(CreateFileBelow("C:\\Missing", "a.txt").Valid());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(HostExists(Host("drive_c/Missing")));
}

TEST_F(FilesTest, AFolderGivenWithoutItsDriveAndRootIsTheOneTheCurrentDirectoryNamesNow) {
  // The same text names another folder once the current directory or drive changes, so no folder
  // looked up for an earlier file may be taken for it.
  ASSERT_TRUE(fs::create_directories(Host("drive_x")));
  for (const char* folder : {"C:\\One\\Target", "C:\\Two\\Target", "X:\\Target"}) ASSERT_TRUE(ForceDirectories(folder));
  ASSERT_TRUE(CreateDirectoryA("C:\\Target"));
  struct Step {
    const char* current;
    const char* lands;  // below the root
  };
  struct Case {
    const char* folder;
    std::vector<Step> steps;
  } cases[] = {
      {"Target", {{"C:\\One", "drive_c/One/Target"}, {"C:\\Two", "drive_c/Two/Target"}, {"X:\\", "drive_x/Target"}}},
      {"Target\\", {{"C:\\One", "drive_c/One/Target"}, {"C:\\Two", "drive_c/Two/Target"}}},
      {"\\Target", {{"C:\\One", "drive_c/Target"}, {"X:\\", "drive_x/Target"}}},
      {"C:Target", {{"C:\\One", "drive_c/One/Target"}, {"C:\\Two", "drive_c/Two/Target"}}},
  };
  for (const Case& c : cases) {
    for (const char* entry : {"a.txt", "Docs\\a.txt"}) {
      for (const Step& step : c.steps) {
        SCOPED_TRACE(std::string(c.folder) + " + " + entry + " from " + step.current);
        ASSERT_TRUE(SetCurrentDirectoryA(step.current));
        FileHandle file = CreateFileBelow(c.folder, entry);
        ASSERT_TRUE(file.Valid()) << GetLastError();
        const std::string text = std::string(c.folder) + " from " + step.current;
        ASSERT_TRUE(WriteFile(file, text.data(), text.size(), nullptr));
        EXPECT_TRUE(CloseHandle(file));
        std::string host = entry;
        std::replace(host.begin(), host.end(), '\\', '/');
        EXPECT_EQ(ReadHostFile(Host(std::string(step.lands) + "/" + host)), text);
      }
    }
  }
}

TEST_F(FilesTest, NamesThatCannotBeAFileFailAndCreateNothing) {
  ASSERT_TRUE(CreateDirectoryA("C:\\T"));
  // A name ending in a separator names a folder: creating a file there fails, as on Windows.
  for (const char* entry : {"Docs\\", "Docs/", "a.txt\\", "..\\up.txt", "a\\..\\b.txt", "a?.txt", "a:b", ".", ""}) {
    EXPECT_FALSE(CreateFileBelow("C:\\T", entry).Valid()) << entry;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << entry;
  }
  for (const char* path : {"C:\\T\\Docs\\", "C:\\T\\a.txt/"}) {
    EXPECT_FALSE(CreateFileA(path).Valid()) << path;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << path;
  }
  EXPECT_TRUE(fs::is_empty(Host("drive_c/T")));
  EXPECT_FALSE(HostExists(Host("drive_c/up.txt")));
}

TEST_F(FilesTest, NothingBelowTheFolderIsReachedThroughALink) {
  const std::string outside = scratch_.Path() + "/outside";
  const std::string target = Host("drive_c/T");
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* entry;
  };
  const auto link = [&](const std::string& to, const std::string& name) {
    return [=] { ASSERT_EQ(symlink(to.c_str(), (target + "/" + name).c_str()), 0) << name; };
  };
  const Case cases[] = {
      {"file link, same case", link(outside + "/secret.txt", "VizarU.exe"), "VizarU.exe"},
      {"file link, other case", link(outside + "/secret.txt", "VizarU.exe"), "vizaru.EXE"},
      {"file link, relative", link(fs::relative(outside + "/secret.txt", target).string(), "file.lst"), "FILE.LST"},
      {"link to a folder as the file", link(outside + "/dir", "vizarU.ru"), "vizarU.ru"},
      {"dangling file link", link(outside + "/made.txt", "gone.txt"), "GONE.txt"},
      {"linked sub-folder", link(outside + "/dir", "Docs"), "Docs\\a.txt"},
      {"linked sub-folder, other case", link(outside + "/dir", "Docs"), "DOCS\\a.txt"},
      {"linked sub-folder, deeper", link(outside + "/dir", "Docs"), "docs\\Sub\\a.txt"},
      {"link below a real sub-folder",
       [&] {
         ASSERT_EQ(mkdir((target + "/Real").c_str(), 0755), 0);
         link(outside + "/dir", "Real/Inner")();
       },
       "Real\\inner\\a.txt"},
      {"dangling sub-folder link", link(outside + "/newdir", "Docs"), "Docs\\a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target);
    fs::remove_all(outside);
    ASSERT_TRUE(fs::create_directories(target));
    ASSERT_TRUE(fs::create_directories(outside + "/dir"));
    WriteHostFile(outside + "/secret.txt", "outside, keep me");
    c.plant();
    // Both ways of looking the folder up first: a table that knows the link, and none.
    for (const bool known : {false, true}) {
      if (known) {
        std::vector<std::string> folders, files;
        ASSERT_TRUE(ListFolder("C:\\T", folders, files));
        GetFileAttributesA(std::string("C:\\T\\") + c.entry);
      } else {
        platform::ResetEnvironment();
      }
      FileHandle file = CreateFileBelow("C:\\T", c.entry);
      EXPECT_FALSE(file.Valid()) << known;
      EXPECT_EQ(GetLastError(), ERROR_STOPPED_ON_SYMLINK) << known;
      if (file.Valid()) WriteFile(file, "through the link", 16, nullptr);
    }
    EXPECT_EQ(ReadHostFile(outside + "/secret.txt"), "outside, keep me");
    EXPECT_TRUE(fs::is_empty(outside + "/dir"));
    EXPECT_FALSE(HostExists(outside + "/made.txt"));
    EXPECT_FALSE(HostExists(outside + "/newdir"));
    std::vector<std::string> inside;
    for (const auto& e : fs::recursive_directory_iterator(target)) inside.push_back(e.path().lexically_relative(target).string());
    std::sort(inside.begin(), inside.end());
    for (const std::string& name : inside) EXPECT_TRUE(name == "Real" || fs::is_symlink(target + "/" + name)) << name;
  }
}

TEST_F(FilesTest, TheChosenFolderMayItselfBeOrLieBelowALink) {
  const std::string real = scratch_.Path() + "/real";
  ASSERT_TRUE(fs::create_directories(real + "/Target"));
  ASSERT_EQ(symlink(real.c_str(), Host("drive_c/Via").c_str()), 0);
  ASSERT_EQ(symlink((real + "/Target").c_str(), Host("drive_c/Linked").c_str()), 0);
  for (const std::string& folder : std::vector<std::string>{"C:\\Linked", "C:\\via\\target\\", "Z:" + real + "/Target"}) {
    SCOPED_TRACE(folder);
    FileHandle file = CreateFileBelow(folder, "Docs\\a.txt");
    ASSERT_TRUE(file.Valid()) << GetLastError();
    ASSERT_TRUE(WriteFile(file, folder.data(), folder.size(), nullptr));
    file.Close();
    EXPECT_EQ(ReadHostFile(real + "/Target/Docs/a.txt"), folder);
  }
}

TEST_F(FilesTest, AFolderChangedBetweenTwoFilesIsLookedUpAgain) {
  // The folders that files go into are held open from one file to the next; whatever happens to
  // one meanwhile counts as it would for a folder looked up afresh.
  const std::string outside = scratch_.Path() + "/outside";
  const std::string target = Host("drive_c/T");
  const auto move = [](const std::string& from, const std::string& to) {
    ASSERT_EQ(rename(from.c_str(), to.c_str()), 0) << from;
  };
  struct Case {
    const char* what;
    const char* folder;  // of both entries, "" or "Docs\\"
    std::function<void()> change;
    const char* lands;   // where the second file lands below the target; null: it fails as a link
  };
  const Case cases[] = {
      {"sub-folder moved out, a link in its place", "Docs\\",
       [&] {
         move(target + "/Docs", outside + "/Docs");
         ASSERT_EQ(symlink((outside + "/Docs").c_str(), (target + "/Docs").c_str()), 0);
       },
       nullptr},
      {"sub-folder moved out", "Docs\\", [&] { move(target + "/Docs", outside + "/Docs"); }, "Docs/y.txt"},
      {"folder moved out and made anew", "", [&] { move(target, outside + "/T"), fs::create_directory(target); },
       "y.txt"},
      {"folder moved out and made anew, a file in a sub-folder", "Docs\\",
       [&] { move(target, outside + "/T"), fs::create_directories(target + "/Docs"); }, "Docs/y.txt"},
      {"the second name made in another case by another program", "Docs\\",
       [&] {
         usleep(20000);  // a clock tick after our own last change, so that the folder's time shows it
         WriteHostFile(target + "/Docs/Y.TXT", "old");
       },
       "Docs/Y.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target);
    fs::remove_all(outside);
    ASSERT_TRUE(fs::create_directories(target + "/Docs"));
    ASSERT_TRUE(fs::create_directories(outside));
    const auto create = [&](const char* name, const char* text) {
      FileHandle file = CreateFileBelow("C:\\T", c.folder + std::string(name));
      if (!file.Valid()) return false;
      EXPECT_TRUE(WriteFile(file, text, strlen(text), nullptr));
      return true;
    };
    // Twice before the change, so that the folder is held whichever way the first file went.
    ASSERT_TRUE(create("w.txt", "first"));
    ASSERT_TRUE(create("x.txt", "first"));
    c.change();
    EXPECT_EQ(create("y.txt", "second"), c.lands != nullptr);
    if (c.lands) {
      EXPECT_EQ(ReadHostFile(target + "/" + c.lands), "second");
    } else {
      EXPECT_EQ(GetLastError(), ERROR_STOPPED_ON_SYMLINK);
    }
    // Nothing outside, and one file of that name (in any case) inside when it was made.
    const auto named = [](const std::string& folder) {
      std::vector<std::string> found;
      for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(tolower(ch)); });
        if (name == "y.txt" && !fs::is_symlink(e.path())) found.push_back(e.path().string());
      }
      return found;
    };
    EXPECT_EQ(named(outside), std::vector<std::string>());
    EXPECT_EQ(named(target).size(), c.lands ? 1u : 0u);
  }
}

TEST_F(FilesTest, NamesAreStoredOnTheHostInUtf8AndReadBackInTheCodePage) {
  // "Café" and "ÉTÉ.txt" in Windows-1252.
  ASSERT_TRUE(CreateDirectoryA("C:\\Caf\xE9"));
  ASSERT_TRUE(Write("C:\\caf\xC9\\\xC9T\xC9.txt", "summer"));
  EXPECT_TRUE(fs::is_directory(Host("drive_c/Café")));
  EXPECT_EQ(ReadHostFile(Host("drive_c/Café/ÉTÉ.txt")), "summer");
  FileHandle below = CreateFileBelow("C:\\Caf\xE9", "Gr\xFC\xDF""e\\\x80.txt");  // "Grüße\€.txt"
  ASSERT_TRUE(below.Valid());
  below.Close();
  EXPECT_TRUE(HostExists(Host("drive_c/Café/Grüße/€.txt")));

  // A host name in UTF-8 reads back as the code page's name, in listings and paths alike (written
  // a clock tick after our own last change, so that the folder's table sees it).
  usleep(20000);
  WriteHostFile(Host("drive_c/Café/naïve Œuvre.txt"), "x");
  std::vector<std::string> folders, files;
  ASSERT_TRUE(ListFolder("C:\\CAF\xC9", folders, files));
  EXPECT_EQ(folders, (std::vector<std::string>{"Gr\xFC\xDF""e"}));
  EXPECT_EQ(files, (std::vector<std::string>{"na\xEFve \x8C""uvre.txt", "\xC9T\xC9.txt"}));
  EXPECT_EQ(GetFileAttributesA("C:\\caf\xE9\\NA\xCFVE \x9C""UVRE.TXT"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(platform::WindowsPathOf(Host("drive_c/Café/ÉTÉ.txt")), "C:\\Caf\xE9\\\xC9T\xC9.txt");
  EXPECT_EQ(platform::WindowsPathOf("/opt/ÉTÉ.Setup.exe"), "Z:\\opt\\\xC9T\xC9.Setup.exe");
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\CAF\xC9\\gr\xDC\xDF""e"));
  EXPECT_EQ(GetCurrentDirectoryA(), "C:\\Caf\xE9\\Gr\xFC\xDF""e");
  ASSERT_TRUE(MoveFileA("C:\\Caf\xE9\\\xC9T\xC9.txt", "C:\\Caf\xE9\\\xE9t\xE9.txt"));  // only the case changes
  EXPECT_TRUE(HostExists(Host("drive_c/Café/été.txt")));
}

TEST_F(FilesTest, TheCodePagesLettersAreOneNameInEitherCase) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Case"));
  // Every upper-case letter of the code page above ASCII with its lower-case partner.
  std::vector<std::pair<unsigned char, unsigned char>> pairs = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
  for (int upper = 0xC0; upper <= 0xDE; ++upper)
    if (upper != 0xD7) pairs.emplace_back(upper, upper + 0x20);
  for (const auto& [upper, lower] : pairs) {
    const std::string big = std::string("C:\\Case\\") + char(upper) + ".txt";
    const std::string small = std::string("C:\\Case\\") + char(lower) + ".txt";
    ASSERT_TRUE(Write(big, "upper")) << int(upper);
    ASSERT_TRUE(Write(small, "lower")) << int(lower);
    EXPECT_EQ(GetFileAttributesA(small), FILE_ATTRIBUTE_NORMAL) << int(lower);
    EXPECT_TRUE(DeleteFileA(small)) << int(lower);
    EXPECT_EQ(GetFileAttributesA(big), INVALID_FILE_ATTRIBUTES) << int(upper);
  }
  EXPECT_TRUE(fs::is_empty(Host("drive_c/Case")));
  // Letters without a partner in the code page stay apart: "ß" and "ss", "µ" and "M".
  ASSERT_TRUE(Write("C:\\Case\\\xDF", "sharp s"));
  ASSERT_TRUE(Write("C:\\Case\\SS", "two"));
  ASSERT_TRUE(Write("C:\\Case\\\xB5", "micro"));
  ASSERT_TRUE(Write("C:\\Case\\M", "em"));
  EXPECT_EQ(ReadHostFile(Host("drive_c/Case/ß")), "sharp s");
  EXPECT_EQ(ReadHostFile(Host("drive_c/Case/µ")), "micro");
  // "×" and "÷" sit where a letter pair would, 0x20 apart, but are no letters: two names.
  ASSERT_TRUE(Write("C:\\Case\\\xD7", "times"));
  ASSERT_TRUE(Write("C:\\Case\\\xF7", "divided by"));
  EXPECT_EQ(ReadHostFile(Host("drive_c/Case/×")), "times");
  EXPECT_EQ(ReadHostFile(Host("drive_c/Case/÷")), "divided by");
  EXPECT_TRUE(DeleteFileA("C:\\Case\\\xF7"));
  EXPECT_EQ(GetFileAttributesA("C:\\Case\\\xF7"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadHostFile(Host("drive_c/Case/×")), "times");
}

TEST_F(FilesTest, HostNamesTheCodePageCannotHoldAreShownWithQuestionMarksAndNeverOpened) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Odd"));
  const std::string folder = Host("drive_c/Odd");
  struct Case {
    std::string host, shown;
  } cases[] = {
      {"日本.txt", "??.txt"},             // valid UTF-8, not in the code page
      {"\xFF\xFE.txt", "??.txt"},         // not UTF-8: one "?" per byte
      {"\xC1\x81.txt", "??.txt"},          // an overlong "A" is no "A"
      {"\xE0\x81\x81.b", "???.b"},          // nor is one of three bytes
      {"Cafe\xCC\x81.txt", "Cafe?.txt"},  // decomposed "é": the accent alone is not in the code page
      {"\xED\xA0\x80.txt", "???.txt"},     // an encoded surrogate
  };
  for (const Case& c : cases) WriteHostFile(folder + "/" + c.host, c.host);
  std::vector<std::string> folders, files;
  ASSERT_TRUE(ListFolder("C:\\Odd", folders, files));
  std::vector<std::string> shown;
  for (const Case& c : cases) shown.push_back(c.shown);
  std::sort(shown.begin(), shown.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, shown);
  // No such name can be opened or made, so two host files shown alike are never taken for one.
  for (const std::string& name : shown) {
    EXPECT_FALSE(CreateFileA("C:\\Odd\\" + name).Valid()) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(CreateFileBelow("C:\\Odd", name).Valid()) << name;
  }
  // The names they might be mistaken for are other files.
  ASSERT_TRUE(Write("C:\\Odd\\A.txt", "a"));
  ASSERT_TRUE(Write("C:\\Odd\\a.B", "a.b"));
  ASSERT_TRUE(Write("C:\\Odd\\Caf\xE9.txt", "cafe"));
  for (const Case& c : cases) EXPECT_EQ(ReadHostFile(folder + "/" + c.host), c.host) << c.shown;
  EXPECT_EQ(ReadHostFile(folder + "/A.txt"), "a");
  EXPECT_EQ(ReadHostFile(folder + "/a.B"), "a.b");
  EXPECT_EQ(ReadHostFile(folder + "/Café.txt"), "cafe");
  // A folder shown that way cannot be entered.
  ASSERT_TRUE(fs::create_directory(folder + "/日本"));
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Odd\\??"));
  EXPECT_EQ(platform::WindowsPathOf(folder + "/日本"), "C:\\Odd\\??");
}

TEST_F(FilesTest, AResourceItemCheckedAsItIsWrittenArrivesWholeOrEndsWhereTheWriteFailed) {
  // Items of a page, of one piece and of several, the last read from the module's file into
  // buffers that are written while the next piece is read.
  const std::map<std::string, std::string> files = {
      {"page.bin", Pattern(4096)}, {"piece.bin", Pattern(200 << 10)}, {"large.bin", Pattern((3 << 20) + 5)}};
  const std::string list = "page.bin\r\npiece.bin\r\nlarge.bin\r\n1.0\r\n";
  ASSERT_EQ(UseModuleFrom(WritePayload(scratch_.Path() + "/payload", files, list), {"--unchecked"}), 0);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::string upper = UpperCaseName(name);
    upper[upper.find('.')] = '_';
    const ResourceItem* item = module_->Find(RT_RCDATA, upper);
    ASSERT_NE(item, nullptr);
    const std::string path = "C:\\" + name;
    std::string checked;
    const PieceCheck check = [&](const unsigned char* piece, size_t size) {
      checked.append(reinterpret_cast<const char*>(piece), size);
      return true;
    };
    FileHandle file = CreateFileA(path);
    uint64_t written = 0;
    EXPECT_TRUE(WriteFileFromResourceChecked(file, *item, check, &written));
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_EQ(written, bytes.size());
    EXPECT_TRUE(checked == bytes);
    EXPECT_TRUE(ReadHostFile(Host("drive_c/" + name)) == bytes);

    // A full disk part-way: the write fails on whichever thread made it, the caller is told why,
    // and the file holds what was stored, every byte of it checked.
    checked.clear();
    const uint64_t room = bytes.size() / 3;
    file = CreateFileA(path);
    bool ok;
    {
      FileSizeLimit full(room);
      SetLastError(ERROR_SUCCESS);
      ok = WriteFileFromResourceChecked(file, *item, check, &written);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, room);
    ASSERT_TRUE(CloseHandle(file));
    const std::string stored = ReadHostFile(Host("drive_c/" + name));
    EXPECT_TRUE(stored == bytes.substr(0, size_t(room))) << stored.size() << " bytes stored";
    EXPECT_GE(checked.size(), stored.size());
    EXPECT_TRUE(checked == bytes.substr(0, checked.size()));
  }
}
