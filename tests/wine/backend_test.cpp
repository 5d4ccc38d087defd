// Each operation of the win32 backend on the real system: files, folders, the registry, resources,
// COM with the system's shell-link object and the code page. Faults are made for real: read-only
// files, open files, folders in the way, missing folders and keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Com.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/TestHooks.h"
#include "platform/win32/ImageModule.h"
#include "tests/support/TestSupport.h"

using testing_support::ComEnvironmentTest;
using testing_support::EnvironmentTest;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

namespace {

// Files and folders made by these tests go below root_, which comes from EnvironmentTest. At puts
// one backslash between that path and the name, and the name may itself hold several levels, such
// as "a\\b\\c".
class BackendTest : public EnvironmentTest {
 protected:
  std::string At(const std::string& name) const { return root_.Path() + "\\" + name; }
  // Creates the file through the backend itself, so it fails wherever CreateFileA refuses. It
  // returns true only when the byte count matches and the handle closes. CloseHandle stands last
  // so that a successful return means the file is no longer held and can be opened again.
  bool Write(const std::string& path, const std::string& text) {
    FileHandle file = CreateFileA(path);
    uint64_t written = 0;
    return file.Valid() && WriteFile(file, text.data(), text.size(), &written) && written == text.size() &&
           CloseHandle(file);
  }
};

TEST_F(BackendTest, CreateAlwaysMakesOrCutsAFileAndRefusesWhatItMustNotTouch) {
  FileHandle first = CreateFileA(At("a.txt"));
  ASSERT_TRUE(first.Valid());
  // A newly made file leaves ERROR_SUCCESS, while cutting an existing one leaves
  // ERROR_ALREADY_EXISTS further down. Callers can tell the two apart only by this code, since
  // both return a valid handle.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // No sharing: a second opener fails while the first holds the file.
  FileHandle second = CreateFileA(At("a.txt"));
  EXPECT_FALSE(second.Valid());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  uint64_t written = 0;
  ASSERT_TRUE(WriteFile(first, "long text", 9, &written));
  EXPECT_EQ(written, 9u);
  ASSERT_TRUE(CloseHandle(first));
  // The first close must mark the FileHandle itself as closed, so that a repeated close is
  // reported instead of reaching the system with a stale handle value.
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // The new text is shorter than the old on purpose: 5 bytes over the 9 of "long text". If the
  // file were not cut to nothing first, it would read back as "shorttext".
  ASSERT_TRUE(Write(At("a.txt"), "short"));
  // This code was set by the CreateFileA inside Write, so a successful WriteFile and CloseHandle
  // must both leave the last error untouched.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadHostFile(At("a.txt")), "short");

  ASSERT_TRUE(Write(At("locked.txt"), "kept"));
  ASSERT_TRUE(SetFileAttributesA(At("locked.txt"), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryA(At("folder")));
  struct Case {
    std::string path;
    uint32_t error;
  };
  // Three different obstacles: a read-only file, a folder that already has the name, and a parent
  // folder that does not exist. The last must give the path error, not ERROR_FILE_NOT_FOUND.
  const Case refused[] = {
      {At("locked.txt"), ERROR_ACCESS_DENIED},
      {At("folder"), ERROR_ACCESS_DENIED},
      {At("missing\\b.txt"), ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(CreateFileA(c.path).Valid()) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  // A refused create must not have cut the file before it failed. The read through the backend
  // below also shows that the read-only attribute blocks writing but not reading.
  EXPECT_EQ(ReadHostFile(At("locked.txt")), "kept");
  std::string read;
  ASSERT_TRUE(ReadFileToString(At("locked.txt"), read));
  EXPECT_EQ(read, "kept");
  EXPECT_FALSE(ReadFileToString(At("nothing.txt"), read));
}

TEST_F(BackendTest, CreateBelowMakesTheEntrysFoldersAndRefusesNamesNoFileCanHave) {
  // The base folder is given with a trailing backslash here and without one in the folder-link
  // test, so both forms have to work. Neither "sub" nor "deeper" exists yet.
  FileHandle deep = CreateFileBelow(root_.Path() + "\\", "sub\\deeper\\a.txt");
  ASSERT_TRUE(deep.Valid());
  ASSERT_TRUE(CloseHandle(deep));
  EXPECT_TRUE(DirectoryExists(At("sub\\deeper")));
  // Puts a plain file where the third case below needs a folder.
  ASSERT_TRUE(Write(At("sub\\plain"), "kept"));
  struct Case {
    std::string entry;
    uint32_t error;
  };
  // The first entry ends in a separator and so has no file name, the second climbs back out of
  // "sub" with "..", and the third would need the file "plain" to be a folder. The first two are
  // faults of the name itself, hence the different code.
  for (const Case& c : std::vector<Case>{{"ends\\", ERROR_INVALID_NAME},
                                         {"sub\\..\\a.txt", ERROR_INVALID_NAME},
                                         {"sub\\plain\\a.txt", ERROR_PATH_NOT_FOUND}}) {
    FileHandle file = CreateFileBelow(root_.Path(), c.entry);
    EXPECT_FALSE(file.Valid()) << c.entry;
    EXPECT_EQ(GetLastError(), c.error) << c.entry;
  }
  // The name has to be checked before folders are made: a refused "ends\\" must not leave an
  // "ends" folder behind.
  EXPECT_FALSE(DirectoryExists(At("ends")));
  EXPECT_EQ(ReadHostFile(At("sub\\plain")), "kept");
}

// The test script plants a folder link in a target folder and names that folder in
// SETUP_LINK_FIXTURE (a Windows path): "target\\Docs" leads to the empty "outside".
TEST_F(BackendTest, CreateBelowReachesNothingThroughAFolderLink) {
  const char* fixture = getenv("SETUP_LINK_FIXTURE");
  if (!fixture || !*fixture) GTEST_SKIP() << "no link fixture (SETUP_LINK_FIXTURE) on this machine";
  const std::string root = fixture;
  // The first entry would put a file directly behind the link. The second spells the link in
  // another letter case and would first have to make the folder "new" behind it, so the check must
  // cover folder creation as well as the file.
  for (const std::string entry : {"Docs\\a.txt", "docs\\new\\b.txt"}) {
    FileHandle file = CreateFileBelow(root + "\\target\\", entry);
    EXPECT_FALSE(file.Valid()) << entry;
    EXPECT_EQ(GetLastError(), ERROR_STOPPED_ON_SYMLINK) << entry;
  }
  std::vector<std::string> folders, files;
  // Looks at the far side of the link, where a leaked "new" would show up in folders and a leaked
  // a.txt in files. This needs "outside" to be empty at the start, and the test does not delete
  // the c.txt it makes there later, so a repeated run needs a fresh fixture.
  ASSERT_TRUE(ListFolder(root + "\\outside", folders, files));
  EXPECT_TRUE(folders.empty());
  EXPECT_TRUE(files.empty());
  // The folder the user chose is followed even when it is reached through a link.
  FileHandle chosen = CreateFileBelow(root + "\\target\\Docs", "c.txt");
  ASSERT_TRUE(chosen.Valid());
  ASSERT_TRUE(CloseHandle(chosen));
  EXPECT_EQ(ReadHostFile(root + "\\outside\\c.txt"), "");
}

TEST_F(BackendTest, DeleteMoveAndAttributes) {
  ASSERT_TRUE(Write(At("a.ru"), "ru"));
  ASSERT_TRUE(Write(At("a.dll"), "old"));
  // Only these two bits are compared, because the system may set others, such as the archive bit,
  // on a new file.
  EXPECT_EQ(GetFileAttributesA(At("a.ru")) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY), 0u);
  // INVALID_FILE_ATTRIBUTES has all its bits set, so a test of a single bit would pass for a
  // missing file. Compare the whole value first.
  EXPECT_EQ(GetFileAttributesA(At("none")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Never replaces, and leaves both files as they were.
  EXPECT_FALSE(MoveFileA(At("a.ru"), At("a.dll")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadHostFile(At("a.dll")), "old");
  EXPECT_FALSE(MoveFileA(At("missing.ru"), At("missing.dll")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Only the letter case changes: the same file, not a second one (Wine keeps the old case).
  EXPECT_TRUE(MoveFileA(At("a.ru"), At("A.RU")));
  std::vector<std::string> folders, files;
  ASSERT_TRUE(ListFolder(root_.Path(), folders, files));
  // Exactly a.dll and the renamed file may be left. The index checks rely on ListFolder's order,
  // in which "a.dll" comes before "a.ru" in either spelling, and the second name is raised to
  // upper case because both spellings are accepted.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "a.dll");
  EXPECT_EQ(UpperCaseName(files[1]), "A.RU");
  EXPECT_EQ(ReadHostFile(At("A.RU")), "ru");

  ASSERT_TRUE(SetFileAttributesA(At("a.dll"), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesA(At("A.DLL")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileA(At("a.dll")));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The read-only attribute has to be cleared before the file can be deleted; the failed attempt
  // above must have left the file in place for this to work.
  ASSERT_TRUE(SetFileAttributesA(At("a.dll"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA(At("a.dll")));
  EXPECT_FALSE(DeleteFileA(At("a.dll")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(CreateDirectoryA(At("sub")));
  EXPECT_FALSE(DeleteFileA(At("sub")));
}

TEST_F(BackendTest, FoldersOneLevelAndAllLevels) {
  EXPECT_TRUE(CreateDirectoryA(At("one")));
  // CreateDirectoryA makes one level and treats an existing folder as a failure. ForceDirectories
  // below differs on both points: it makes the missing levels and returns true when the folder is
  // already there.
  EXPECT_FALSE(CreateDirectoryA(At("one")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA(At("two\\three")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // The doubled and the trailing separator must not count as levels with no name: the result is
  // a\b\c, found again below in upper case.
  EXPECT_TRUE(ForceDirectories(At("a\\b\\\\c\\")));
  EXPECT_TRUE(DirectoryExists(At("A\\B\\C")));
  EXPECT_TRUE(ForceDirectories(At("a")));
  EXPECT_THROW(ForceDirectories(""), EInOutError);
  ASSERT_TRUE(Write(At("a\\file"), ""));
  // A file in the middle of the path cannot become a folder, so the call returns false.
  // DirectoryExists must also say false for that file, although the name exists.
  EXPECT_FALSE(ForceDirectories(At("a\\file\\sub")));
  EXPECT_FALSE(DirectoryExists(At("a\\file")));

  std::vector<std::string> folders, files;
  ASSERT_TRUE(Write(At("b.txt"), ""));
  ASSERT_TRUE(Write(At("C.txt"), ""));
  ASSERT_TRUE(ListFolder(root_.Path(), folders, files));
  // Only direct children are listed, so "a\\b" is absent. That "two" is absent too shows that the
  // failed CreateDirectoryA for "two\\three" made nothing.
  EXPECT_EQ(folders, (std::vector<std::string>{"a", "one"}));
  // The order ignores letter case: by byte value "C.txt" would come before "b.txt".
  EXPECT_EQ(files, (std::vector<std::string>{"b.txt", "C.txt"}));
  EXPECT_FALSE(ListFolder(At("nowhere"), folders, files));
  // Both vectors still held two names from the previous listing, so a failing ListFolder must
  // clear them rather than leave old results to its caller.
  EXPECT_TRUE(folders.empty() && files.empty());

  // Only an empty folder is removed.
  EXPECT_FALSE(RemoveDirectoryA(At("a\\b")));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  // The inner folder has to go first; "a\\b" was refused above only because it holds "c".
  EXPECT_TRUE(RemoveDirectoryA(At("a\\b\\c")));
  EXPECT_FALSE(DirectoryExists(At("a\\b\\c")));
  EXPECT_FALSE(RemoveDirectoryA(At("a\\b\\c")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(RemoveDirectoryA(At("b.txt")));
  EXPECT_NE(GetFileAttributesA(At("b.txt")), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BackendTest, CurrentDirectoryDrivesSystemAndModulePaths) {
  ASSERT_TRUE(CreateDirectoryA(At("here")));
  // The current directory belongs to the whole process, so from here on the bare name
  // "relative.txt" resolves below "here".
  ASSERT_TRUE(SetCurrentDirectoryA(At("here")));
  ASSERT_TRUE(Write("relative.txt", "r"));
  EXPECT_EQ(ReadHostFile(At("here\\relative.txt")), "r");
  const std::string current = GetCurrentDirectoryA();
  EXPECT_EQ(UpperCaseName(current), UpperCaseName(At("here")));
  EXPECT_FALSE(SetCurrentDirectoryA(At("nowhere")));
  EXPECT_EQ(UpperCaseName(GetCurrentDirectoryA()), UpperCaseName(current));

  const uint32_t drives = GetLogicalDrives();
  // Bit 0 stands for drive A, so C is bit 2 and the mask is 4.
  EXPECT_TRUE(drives & (1u << ('C' - 'A')));

  char buffer[260];
  const uint32_t length = GetSystemDirectoryA(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  const std::string system(buffer, length);
  // The drive letter is skipped, so Windows may be on any drive, and upper case makes the spelling
  // irrelevant.
  EXPECT_EQ(UpperCaseName(system.substr(1)), ":\\WINDOWS\\SYSTEM32");
  EXPECT_TRUE(DirectoryExists(system));
  // On success the returned length leaves out the terminating null, but the size asked for
  // includes it. For "C:\\windows\\system32" that is 19 and then 20, which is why the test adds 1.
  EXPECT_EQ(GetSystemDirectoryA(buffer, 5), length + 1);  // too small: the size needed
  // The hook stays in force until it is switched off again, so the pair of calls must stay
  // together around the check.
  platform::SetSystemDirectoryUnavailable(true);
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
  platform::SetSystemDirectoryUnavailable(false);

  const std::string module = GetModuleFileNameA();
  // Takes the part after the last backslash. With no backslash at all, rfind gives npos, adding 1
  // wraps to 0, and the whole name would be compared.
  EXPECT_EQ(UpperCaseName(module.substr(module.rfind('\\') + 1)), "BACKEND_TEST.EXE");
  EXPECT_NE(GetFileAttributesA(module), INVALID_FILE_ATTRIBUTES);
  platform::SetModuleFileName("C:\\opt\\setup.exe");
  EXPECT_EQ(GetModuleFileNameA(), "C:\\opt\\setup.exe");
  platform::SetModuleFileName("");
  EXPECT_EQ(GetModuleFileNameA(), module);
}

class RegistryTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    // The tests of one pass share the same seed, so it is the test's own name that keeps their
    // keys apart. The base SetUp runs first.
    key_ = "Software\\_setup tests\\" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::string key_;
};

TEST_F(RegistryTest, KeysAreCreatedOpenedAndValuesReadBackByteForByte) {
  HKEY missing = nullptr;
  // The test relies on the key not being there yet; a leftover would also spoil the check for
  // REG_CREATED_NEW_KEY.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_, 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  HKEY key = nullptr;
  uint32_t disposition = 0;
  // One call has to make key_ and both levels below it, since none of them exists.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_ + "\\Deep\\Er", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  struct Value {
    std::string name;
    uint32_t type;
    std::string bytes;
  };
  // Lengths are given explicitly because the data holds null bytes. "Text" is 22 characters plus
  // two nulls, the written one and the literal's own, and all 24 bytes must come back. "Number"
  // reads as 0x80000055 in little-endian order, and "Large" needs a read that sizes its result by
  // the value.
  const Value values[] = {
      {"Text", REG_SZ, std::string("C:\\Program Files\\Ravok\0", 24)},
      {"", REG_SZ, std::string("default\0", 8)},
      {"Number", REG_DWORD, std::string("\x55\0\0\x80", 4)},
      {"Bytes", REG_BINARY, std::string("\0\1\0\xFF", 4)},
      {"Large", REG_BINARY, std::string(100000, '\x5A')},
  };
  for (const Value& v : values)
    ASSERT_EQ(RegSetValueExA(key, v.name, v.type, v.bytes.data(), uint32_t(v.bytes.size())), ERROR_SUCCESS) << v.name;
  // Closed before reading, so the values are read back through a different handle from the one
  // that wrote them.
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // The same path in other letter case must open the existing key, not make a second one.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_ + "\\DEEP\\er", 0, KEY_READ, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_ + "\\deep\\ER", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const Value& v : values) {
    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(RegQueryValueExA(key, UpperCaseName(v.name), &type, &data), ERROR_SUCCESS) << v.name;
    EXPECT_EQ(type, v.type) << v.name;
    EXPECT_EQ(data, v.bytes) << v.name;
  }
  std::string data;
  EXPECT_EQ(RegQueryValueExA(key, "Nothing", nullptr, &data), ERROR_FILE_NOT_FOUND);
  // With neither type nor data wanted, the query serves as a plain test that the value exists.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // the root needs no closing
}

TEST_F(RegistryTest, ValuesAndKeysWithoutSubkeysAreDeleted) {
  HKEY key = nullptr;
  // Creating "Child" also creates key_ above it, which the next open depends on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_ + "\\Child", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The size of 2 counts the letter and its terminating null.
  ASSERT_EQ(RegSetValueExA(key, "Gone", REG_SZ, "x", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Stays", REG_SZ, "y", 2), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "GONE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "Gone"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(key, "Stays", nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);

  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, key_), ERROR_ACCESS_DENIED);  // it has a subkey
  // The refused delete must not have removed the subkey on its way. Deleting then works from the
  // bottom up: "Child" first, then key_.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_ + "\\Child", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, key_ + "\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, key_), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, key_), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(BackendTest, ResourcesAreFoundByUpperCaseNameAndReadInPlace) {
  auto module = ImageModule::Load(WINE_FIXTURES "\\install.exe");
  ASSERT_NE(module, nullptr);
  const ResourceItem* readme = module->Find(RT_RCDATA, "readme_txt");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->Name, "README_TXT");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(readme->Memory), readme->Size), "Read me first.\r\n");
  // Compares addresses, not contents: Find must return the item the module keeps, so a pointer
  // from an earlier call stays good after later ones.
  EXPECT_EQ(module->Find(RT_RCDATA, "README_TXT"), readme);  // the same lasting item
  const ResourceItem* empty = module->Find(RT_RCDATA, "EMPTY_DAT");
  // A resource without data is still an item, with size 0. A null pointer is kept for names that
  // are absent, or present only under another type, as the RT_VERSION lookup shows.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Size, 0u);
  EXPECT_EQ(module->Find(RT_RCDATA, "NOTHING"), nullptr);
  EXPECT_EQ(module->Find(RT_VERSION, "README_TXT"), nullptr);
  try {
    // Where Find returns null, the stream's constructor throws, and the message carries the name
    // as the caller spelled it, not in upper case.
    TResourceStream stream(module.get(), "absent", RT_RCDATA);
    FAIL() << "no exception";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message, "Resource absent not found");
  }
  EXPECT_EQ(ImageModule::Load(At("nothing.exe")), nullptr);
}

class ComTest : public ComEnvironmentTest {
 protected:
  std::string At(const std::string& name) const { return root_.Path() + "\\" + name; }
};

TEST_F(ComTest, TheApartmentCountsItsEntries) {
  // The fixture has joined once already.
  EXPECT_EQ(CoInitialize(), S_FALSE);
  // S_FALSE still counts as an entry, so it needs its own CoUninitialize. The fixture's entry
  // stays in force, and the creations below depend on it.
  CoUninitialize();
  void* object = nullptr;
  // An interface id is passed where a class id belongs, as an id under which no class is
  // registered.
  EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  platform::SetClassRegistered(CLSID_ShellLink, false);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  platform::SetClassRegistered(CLSID_ShellLink, true);
}

// Uses TEST without the fixture so that nothing has joined an apartment. This holds only if the
// tests run earlier on this thread have balanced their entries.
TEST(ComApartmentTest, NothingIsCreatedOutsideAnApartment) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ComTest, TheSystemShellLinkSavesAShortcutThatLoadsBack) {
  ASSERT_TRUE(CreateDirectoryA(At("app")));
  // The shortcut's target is made for real, so the link object is given a path that exists.
  FileHandle target = CreateFileA(At("app\\VizarU.exe"));
  ASSERT_TRUE(target.Valid());
  CloseHandle(target);

  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  EXPECT_EQ(Live(), 1);
  ASSERT_EQ(link->SetPath(At("app\\VizarU.exe").c_str()), S_OK);
  ASSERT_EQ(link->SetArguments("/ru"), S_OK);
  ASSERT_EQ(link->SetWorkingDirectory(At("app").c_str()), S_OK);
  ASSERT_EQ(link->SetDescription("Ravok"), S_OK);
  ASSERT_EQ(link->SetShowCmd(SW_SHOWMAXIMIZED), S_OK);
  int show = 0;
  ASSERT_EQ(link->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOWMAXIMIZED);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  // IPersistFile takes its file name in UTF-16, while the IShellLinkA setters above take text in
  // the ANSI code page.
  const std::u16string name = platform::WideFromAnsi(At("Ravok.lnk"));
  ASSERT_EQ(file->Save(name.c_str(), true), S_OK);
  file->Release();
  link->Release();
  // link and file are two references to one object, so both must be released before the count can
  // fall from 1 to 0.
  EXPECT_EQ(Live(), 0);

  const std::string bytes = ReadHostFile(At("Ravok.lnk"));
  // 76 is 0x4C, the number the first four bytes hold in little-endian order. The length check
  // comes first so the slices below are complete.
  ASSERT_GE(bytes.size(), 76u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));  // the header's size
  EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 16));

  // Loads into a second, fresh object, so the values read below can only have come from the saved
  // file.
  IPersistFile* loader = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                             reinterpret_cast<void**>(&loader)),
            S_OK);
  ASSERT_EQ(loader->Load(name.c_str(), 0), S_OK);
  IShellLinkA* loaded = nullptr;
  ASSERT_EQ(loader->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&loaded)), S_OK);
  char text[260];
  // SUCCEEDED accepts success codes other than S_OK. The path is then compared in upper case,
  // since only its spelling may differ.
  ASSERT_TRUE(SUCCEEDED(loaded->GetPath(text, sizeof text)));
  EXPECT_EQ(UpperCaseName(text), UpperCaseName(At("app\\VizarU.exe")));
  ASSERT_TRUE(SUCCEEDED(loaded->GetArguments(text, sizeof text)));
  EXPECT_STREQ(text, "/ru");
  ASSERT_TRUE(SUCCEEDED(loaded->GetDescription(text, sizeof text)));
  EXPECT_STREQ(text, "Ravok");
  loaded->Release();
  loader->Release();

  // A test hook takes the file interface away, as a system without it would.
  platform::SetInterfaceSupported(IID_IPersistFile, false);
  void* object = nullptr;
  // The class itself is still registered, so the failure must name the interface and not be
  // REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, &object), E_NOINTERFACE);
}

TEST(CodePageTest, TheSystemCodePageConvertsBothWaysAndChecksItsBuffers) {
  EXPECT_NE(GetACP(), 0u);
  const std::string ascii = "C:\\Program Files\\Ravok";
  std::string back;
  ASSERT_TRUE(platform::AnsiFromWide(platform::WideFromAnsi(ascii), back));
  EXPECT_EQ(back, ascii);
  EXPECT_TRUE(platform::WideFromAnsi("").empty());
  // A character that no single-byte code page has, and one whose look-alike must not be taken.
  EXPECT_FALSE(platform::AnsiFromWide(u"\u4E2D", back));
  // Limited to code page 1252, which lacks this letter; others, such as 1250, have it and would
  // rightly convert it. On 1252 the call must fail rather than settle for a plain "e".
  if (GetACP() == CP_1252) EXPECT_FALSE(platform::AnsiFromWide(u"akceptuj\u0119", back));

  char16_t wide[8];
  // A length of -1 means the text runs to its null, which is then counted: 3 letters give 4. A
  // null buffer of size 0 only asks for that number.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  // Six letters and the null need 7 places and only 3 are offered, so the result is 0 and the last
  // error gives the reason.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char narrow[8];
  bool usedDefault = false;
  // With an explicit length of 3 no terminating null is counted or written, so the check below
  // must pass the length itself. The middle character has no match and becomes "#", which also
  // sets usedDefault.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4E2Db", 3, narrow, 8, "#", &usedDefault), 3);
  EXPECT_EQ(std::string(narrow, 3), "a#b");
  EXPECT_TRUE(usedDefault);
}

}  // namespace
