// CreateShortcut: where the shortcut files land, what they hold, and how its failures come out.
#include "platform/Com.h"
#include "platform/posix/Environment.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/vcl/ComObj.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"

using namespace testing_support;

class CreateShortcutTest : public ComEnvironmentTest {
 protected:
  std::string Profile(const std::string& relative) const {
    return Host("drive_c/users/" + platform::UserName() + "/" + relative);
  }
  void Make(const std::string& folder, bool onDesktop) {
    CreateShortcut(folder + "\\VizarU.exe", " ", folder, "Ravok", onDesktop);
  }
  // Sets a value of the shell folders key: a text, or a number to make the type wrong.
  void SetShellFolder(const std::string& name, const void* data, uint32_t size, uint32_t type) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              0, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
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
  EXPECT_EQ(LnkInfo(Profile("Desktop/VizarU.lnk"))["Local path"], "D:\\Other Place\\\\VizarU.exe");
  EXPECT_EQ(LnkInfo(Profile("Start Menu/Programs/Ravok/VizarU.lnk"))["Working directory"], "D:\\Other Place\\");
}

TEST_F(CreateShortcutTest, AMissingOrEmptyShellFolderMakesNoShortcutAndNoFolder) {
  SetShellFolder("Desktop", "", 1, REG_SZ);
  std::string hive = ReadHostFile(Host("hkcu.reg"));
  const size_t at = hive.find("\"Programs\"");
  ASSERT_NE(at, std::string::npos);
  hive.erase(at, hive.find('\n', at) + 1 - at);
  WriteHostFile(Host("hkcu.reg"), hive);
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
  platform::ResetComHooks();
  platform::SetInterfaceSupported(IID_IPersistFile, false);
  EXPECT_THROW(Make("C:\\App", true), EIntfCastError);
  EXPECT_EQ(platform::LiveComObjects(), liveBefore_);
  EXPECT_FALSE(HostExists(Profile("Desktop/VizarU.lnk")));
}

TEST_F(CreateShortcutTest, AGroupFolderThatCannotBeMadeMeansNoShortcutAndNoMessage) {
  const std::string programs = "C:\\nowhere\\Programs";
  SetShellFolder("Programs", programs.c_str(), uint32_t(programs.size() + 1), REG_SZ);
  EXPECT_NO_THROW(Make("C:\\App", false));
  EXPECT_FALSE(HostExists(Host("drive_c/nowhere")));
}
