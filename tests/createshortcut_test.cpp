// CreateShortcut: where the shortcut files land, what they hold, and how its failures come out.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include "platform/Com.h"
#include "platform/posix/Environment.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/vcl/ComObj.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"

using namespace testing_support;

// The tests run CreateShortcut against a Windows-like tree kept in a host folder and check the
// files it leaves there. Make starts each call, SetShellFolder changes the registry values that
// decide the target folder, and Profile finds the result on the host. A test that sets its own
// SETUP_ROOT has to reset the environment and build the profile path itself.
class CreateShortcutTest : public ComEnvironmentTest {
 protected:
  std::string Profile(const std::string& relative) const {
    return Host("drive_c/users/" + platform::UserName() + "/" + relative);
  }
  // The folder is joined to the program name as it stands, so a folder that ends in a backslash
  // gives a double one in the target path.
  void Make(const std::string& folder, bool onDesktop) {
    CreateShortcut(folder + "\\VizarU.exe", " ", folder, "Ravok", onDesktop);
  }
  // Sets a value of the shell folders key: a text, or a number to make the type wrong.
  void SetShellFolder(const std::string& name, const void* data, uint32_t size, uint32_t type) {
    HKEY key = nullptr;
    // A failed ASSERT here leaves only this helper; the test that called it goes on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              0, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    // For a text, size counts the closing zero: "" is passed with size 1.
    ASSERT_EQ(RegSetValueExA(key, name, type, data, size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(CreateShortcutTest, DesktopAndStartMenuGroupHoldTheInstalledProgram) {
  const std::string folder = "C:\\Program Files\\Ravok\\TORVANE";
  Make(folder, true);
  Make(folder, false);
  for (const std::string& file : {std::string("Desktop/VizarU.lnk"), std::string("Start Menu/Programs/Ravok/VizarU.lnk")}) {
    SCOPED_TRACE(file);
    auto info = LnkInfo(Profile(file));
    EXPECT_EQ(info["exit"], "0");
    EXPECT_EQ(info["Local path"], folder + "\\VizarU.exe");
    EXPECT_EQ(info["Working directory"], folder);
    EXPECT_EQ(info["Command line arguments"], " ");
  }
  // Again: the group folder exists and the shortcut files are replaced, with no error.
  Make("D:\\Other Place\\", true);
  Make("D:\\Other Place\\", false);
  // The folder already ends in a separator and Make adds another, hence the two backslashes before
  // VizarU.exe.
  EXPECT_EQ(LnkInfo(Profile("Desktop/VizarU.lnk"))["Local path"], "D:\\Other Place\\\\VizarU.exe");
  EXPECT_EQ(LnkInfo(Profile("Start Menu/Programs/Ravok/VizarU.lnk"))["Working directory"], "D:\\Other Place\\");
}

TEST_F(CreateShortcutTest, AMissingOrEmptyShellFolderMakesNoShortcutAndNoFolder) {
  // Desktop stays present but empty, while Programs is removed altogether below, so both cases are
  // covered by one test.
  SetShellFolder("Desktop", "", 1, REG_SZ);
  std::string hive = ReadHostFile(Host("hkcu.reg"));
  const size_t at = hive.find("\"Programs\"");
  ASSERT_NE(at, std::string::npos);
  // Cuts the whole entry with its line end, so the rest of the hive stays well formed.
  hive.erase(at, hive.find('\n', at) + 1 - at);
  WriteHostFile(Host("hkcu.reg"), hive);
  // With an empty folder a shortcut path would fall back to the root of C: or the current
  // directory. Both are drive_c here, which is where the checks look.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  Make("C:\\App", true);
  Make("C:\\App", false);
  EXPECT_FALSE(HostExists(Host("drive_c/VizarU.lnk")));
  EXPECT_FALSE(HostExists(Host("drive_c/Ravok")));
  EXPECT_FALSE(HostExists(Profile("Desktop/VizarU.lnk")));
}

TEST_F(CreateShortcutTest, AShellFolderOfTheWrongTypeRaisesTheRegistryError) {
  const uint32_t number = 7;
  SetShellFolder("Desktop", &number, sizeof number, REG_DWORD);
  try {
    Make("C:\\App", true);
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_NE(e.Message.find("Desktop"), std::string::npos) << e.Message;
  }
  Make("C:\\App", false);  // the other value still serves
  EXPECT_TRUE(HostExists(Profile("Start Menu/Programs/Ravok/VizarU.lnk")));
}

TEST_F(CreateShortcutTest, ObjectFailuresAreRaisedAndReleaseEverything) {
  platform::SetClassRegistered(CLSID_ShellLink, false);
  try {
    Make("C:\\App", true);
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message, "Class not registered");
  }
  // Without this the class would still be unregistered, and the second case would fail before it
  // asks for the interface.
  platform::ResetComHooks();
  platform::SetInterfaceSupported(IID_IPersistFile, false);
  EXPECT_THROW(Make("C:\\App", true), EIntfCastError);
  // The object was created before the cast failed, so an equal count shows that it was released
  // while the exception passed.
  EXPECT_EQ(platform::LiveComObjects(), liveBefore_);
  EXPECT_FALSE(HostExists(Profile("Desktop/VizarU.lnk")));
}

TEST_F(CreateShortcutTest, AGroupFolderThatCannotBeMadeMeansNoShortcutAndNoMessage) {
  // The parent C:\nowhere does not exist, so the group folder below it cannot be made; the check
  // at the end shows that the parent is not made either.
  const std::string programs = "C:\\nowhere\\Programs";
  SetShellFolder("Programs", programs.c_str(), uint32_t(programs.size() + 1), REG_SZ);
  EXPECT_NO_THROW(Make("C:\\App", false));
  EXPECT_FALSE(HostExists(Host("drive_c/nowhere")));
}

// A tmpfs mounted on a folder for the life of the object; Mounted() is false where mounting is not
// permitted.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    // The result is ignored because the folder may exist already; the mount alone decides whether
    // the disk is usable.
    mkdir(folder.c_str(), 0755);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the disk out of the tree at once, even if a file on it is still open.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  bool Resize(const std::string& size) {
    // A remount changes the size and keeps the files, so what the first start left is still there
    // for the second.
    return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  // The error_code form turns a missing folder into an empty set instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) names.insert(entry.path().filename());
  return names;
}

TEST_F(CreateShortcutTest, AFirstStartOnAFullDiskLeavesNoHiveAndTheNextStartMakesBothShortcuts) {
  std::unique_ptr<SmallDisk> disk;
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> fill;  // makes the folder's disk full; false where it cannot be done here
    std::function<void()> grow;
  } cases[] = {
      {"tmpfs with no room",
       [&](const std::string& folder) {
         disk = std::make_unique<SmallDisk>(folder, "64k");
         if (!disk->Mounted()) return false;
         WriteHostFile(folder + "/filler", std::string(128 * 1024, 'f'));  // cut where the room ends
         return true;
       },
       [&] { ASSERT_TRUE(disk->Resize("4m")); }},
      {"file size limit of zero",
       [&](const std::string& folder) {
         mkdir(folder.c_str(), 0755);
         // Passing the file size limit raises SIGXFSZ, which ends the process by default. When it
         // is ignored, the write just fails.
         signal(SIGXFSZ, SIG_IGN);
         rlimit none = unlimited;
         // Only the soft limit drops. The hard limit stays, so grow can raise it again without
         // special rights.
         none.rlim_cur = 0;
         return setrlimit(RLIMIT_FSIZE, &none) == 0;
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &unlimited);
         signal(SIGXFSZ, SIG_DFL);
       }},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number counts the cases that ran: if the tmpfs cannot be mounted, the second case uses
    // disk0 again, which already exists.
    const std::string folder = scratch_.Path() + "/disk" + std::to_string(made);
    const std::string root = folder + "/root";
    if (!c.fill(folder)) {
      std::cout << c.name << ": cannot be made here, left out\n";
      continue;
    }
    ++made;
    setenv("SETUP_ROOT", root.c_str(), 1);
    platform::ResetEnvironment();
    platform::RootFolder();
    EXPECT_FALSE(WriteRegString("SOFTWARE\\Borland\\Locales", "C:\\App\\vizarU.exe", "DLL"));
    // Both leftovers are looked up while the disk is still full and reported after grow, when a
    // file size limit can no longer stop the report.
    const bool hiveLeft = HostExists(root + "/hkcu.reg");
    const bool temporaryLeft = HostExists(root + "/hkcu.reg.tmp");
    c.grow();
    EXPECT_FALSE(hiveLeft);
    EXPECT_FALSE(temporaryLeft);

    // Stands for the next start: the same root is set up again, now with room.
    platform::ResetEnvironment();
    platform::RootFolder();
    const std::string profile = root + "/drive_c/users/" + platform::UserName();
    // rfind with position 0 tests only the beginning of the text, so this means "starts with
    // REGEDIT4".
    EXPECT_EQ(ReadHostFile(root + "/hkcu.reg").rfind("REGEDIT4", 0), 0u);
    Make("C:\\Program Files\\Ravok\\TORVANE", true);
    Make("C:\\Program Files\\Ravok\\TORVANE", false);
    for (const std::string file : {"/Desktop/VizarU.lnk", "/Start Menu/Programs/Ravok/VizarU.lnk"}) {
      auto info = LnkInfo(profile + file);
      EXPECT_EQ(info["exit"], "0") << file;
      EXPECT_EQ(info["Local path"], "C:\\Program Files\\Ravok\\TORVANE\\VizarU.exe") << file;
    }
    // The environment lets go of the root before the disk below it is unmounted.
    platform::ResetEnvironment();
    disk.reset();
  }
  if (made == 0) GTEST_SKIP() << "no full disk can be made here";
}

TEST_F(CreateShortcutTest, AUserNameWithASeparatorOrDotsKeepsTheProfileInsideTheRoot) {
  // Puts USER back however the test ends, and removes it again if it was not set. The old value is
  // copied because a later setenv may invalidate the pointer from getenv.
  struct Restore {
    std::string saved;
    bool had;
    ~Restore() { had ? setenv("USER", saved.c_str(), 1) : unsetenv("USER"); }
  } restore{getenv("USER") ? getenv("USER") : "", getenv("USER") != nullptr};
  const char* names[] = {"../../../outside", "..", ".", "a/b", "..\\..\\..\\outside", "a\\b"};
  int run = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // Each name gets a fresh place, so nothing left by an earlier name can hide or cause a stray
    // folder.
    const std::string place = scratch_.Path() + "/" + std::to_string(++run);
    const std::string root = place + "/root";
    setenv("USER", name, 1);
    setenv("SETUP_ROOT", root.c_str(), 1);
    platform::ResetEnvironment();
    platform::RootFolder();
    const std::string user = platform::UserName();
    EXPECT_EQ(user.find_first_of("/\\"), std::string::npos) << user;
    EXPECT_NE(user, "..");
    EXPECT_NE(user, ".");
    Make("C:\\App", true);
    Make("C:\\App", false);
    const std::string profile = root + "/drive_c/users/" + user;
    EXPECT_TRUE(HostExists(profile + "/Desktop/VizarU.lnk"));
    EXPECT_TRUE(HostExists(profile + "/Start Menu/Programs/Ravok/VizarU.lnk"));
    // Taken literally, "../../../outside" would climb from users over drive_c and root and appear
    // here as "outside" beside root.
    EXPECT_EQ(Entries(place), std::set<std::string>{"root"});
    // A literal ".." would put the Desktop folder straight into drive_c.
    EXPECT_EQ(Entries(root + "/drive_c"), (std::set<std::string>{"users", "windows"}));
    // A literal "a/b" would leave a folder "a" here, and "." would leave Desktop itself.
    EXPECT_EQ(Entries(root + "/drive_c/users"), std::set<std::string>{user});
  }
  platform::ResetEnvironment();
}
