// The install command run whole through the headless view on the real system: the shipped payload
// installed, the language switched in the registry, shortcuts made by the system's shell-link
// object, and the outcomes whose faults are made for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/support/ProgramTest.h"
#include "tools/MyTools.h"

using namespace testing_support;
using V = std::vector<std::string>;
using Files = std::map<std::string, std::string>;
namespace fs = std::filesystem;

namespace {

const std::string kLocales = "SOFTWARE\\Borland\\Locales";
// The two reasons are looked for as whole memo lines, so they must match the program's texts
// exactly, full stop included.
const std::string kLanguageFailed = "Errors encountered during installing Russian language version.";
const std::string kCopyFailed = "Errors encountered during copying.";

// Every file below a folder, by its path relative to the folder with "/" between names.
Files Tree(const std::string& folder) {
  Files files;
  // Errors end the walk instead of throwing: a folder that does not exist gives an empty map. Only
  // regular files are recorded, so an empty subfolder does not show in a comparison.
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).generic_string()] = ReadHostFile(it->path().string());
  return files;
}

std::string Value(const std::string& keyPath, const std::string& name) {
  HKEY key = nullptr;
  // A missing key and a missing value come back as two different marker texts, so a test can
  // compare for absence directly. Data that is found is returned as stored, closing zero included.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  std::string data;
  const uint32_t status = RegQueryValueExA(key, name, nullptr, &data);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? data : "(no value)";
}

std::string ShellFolder(const std::string& name) {
  std::string folder = Value("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name);
  // Shell folder values are stored with their closing zero, which has to go before a file name is
  // appended to the path.
  if (!folder.empty() && folder.back() == '\0') folder.pop_back();
  return folder;
}

class ProgramOnWindowsTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    // The Windows installer's payload: the real application in place of the stand-ins.
    const std::string shipped = SETUP_WINDOWS_PAYLOAD;
    const std::string list = ReadHostFile(shipped + "/file.lst");
    TStringList lines;
    ReadListText(list.data(), list.size(), lines);
    shippedList_ = lines.Lines();
    // The last line of the list is the version, not a file, so it is kept in shippedList_ but not
    // read. Writing the bound as i + 1 keeps an empty list from wrapping the unsigned size around.
    for (size_t i = 0; i + 1 < shippedList_.size(); ++i)
      if (shippedList_[i] != "file.lst") shipped_[shippedList_[i]] = ReadHostFile(shipped + "/" + shippedList_[i]);
    // The folder is only named here, not created, and its name has a space in it, so the paths put
    // into the registry and the shortcuts have one too.
    folder_ = root_.Path() + "\\Ravok " + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void Pack(const V& list = {}) {
    std::string text;
    // Without an argument the shipped list is used. A list of the test's own changes the entries
    // while the packed files stay the same, so an entry with no shipped file becomes a missing
    // item.
    for (const std::string& line : list.empty() ? shippedList_ : list) text += line + "\r\n";
    ProgramRunTest::Pack(shipped_, text, true);
  }
  // A run that takes the folder, Next, accepts the agreement and Next.
  void Install() {
    // The input is only queued here and plays when the test calls StartUp, which leaves room to
    // add clicks after Install. Form2 is reached inside the lambda, once the program is running,
    // and the folder is captured by value.
    NewRun();
    const std::string folder = folder_;
    view_->Then([folder] { Form2->Edit1->SetText(folder); });
    view_->Click("BtnDalej").Click("RadioButton1").Click("BitBtn1");
  }
  std::string Memo() const {
    const V lines = Form2->M1->Lines().Lines();
    return lines.empty() ? "" : lines.back();
  }

  Files shipped_;
  V shippedList_;
  std::string folder_;
};

TEST_F(ProgramOnWindowsTest, ASuccessfulInstallSwitchesTheLanguageAndMakesBothShortcuts) {
  Pack();
  // The shortcuts are made through a COM object, so COM is started on this thread before the run
  // and released at the end of the test.
  ASSERT_EQ(CoInitialize(), S_OK);
  Install();
  view_->Click("BitBtn1");  // Yes in the shortcut dialog, both boxes checked
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(Memo(), "VIZARU installed successfully.");

  Files expected = shipped_;
  // Extracting takes the entry out under its old name and puts its content under the new one, so
  // the comparison also fails if the .ru file is still there. The names must match the shipped
  // list in case, since the map, unlike the file system, tells cases apart.
  expected["vizarU.dll"] = expected.extract("vizarU.ru").mapped();
  expected["ZentaX.dll"] = expected.extract("ZentaX.RU").mapped();
  EXPECT_EQ(Tree(folder_), expected);
  EXPECT_EQ(Value(kLocales, folder_ + "\\vizarU.exe"), std::string("DLL\0", 4));

  const std::string desktop = ShellFolder("Desktop"), programs = ShellFolder("Programs");
  ASSERT_FALSE(desktop.empty());
  ASSERT_FALSE(programs.empty());
  for (const std::string& link : {desktop + "\\VizarU.lnk", programs + "\\Ravok\\VizarU.lnk"}) {
    SCOPED_TRACE(link);
    const std::string bytes = ReadHostFile(link);
    // A shell link begins with a fixed header of 76 bytes whose first field is that size: 0x4C,
    // stored low byte first.
    ASSERT_GE(bytes.size(), 76u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
    // The target's full path is in the link's own bytes (its local base path).
    EXPECT_NE(UpperCaseName(bytes).find(UpperCaseName(folder_ + "\\VizarU.exe")), std::string::npos);
    // The links lie in the user's own folders, outside root_, so they are removed here. Otherwise
    // a later run could find an old link and pass without making one.
    DeleteFileA(link);
  }
  CoUninitialize();
}

TEST_F(ProgramOnWindowsTest, FaultsStopTheInstallWithTheirReason) {
  struct Row {
    const char* name;
    V list;
    bool readOnlyLeftover;
    std::string reason;
    int progress;
  };
  // The expected reason depends on how far copying came. In the second row Setup.dat stops it
  // after 2 items, before vizarU.ru and ZentaX.RU are written, and the language message is
  // expected. In the third both modules are in place, progress is 3, and the copying message is
  // expected.
  const Row rows[] = {
      {"read-only leftover VizarU.dll", {}, true, kLanguageFailed, 10},
      {"item missing before the language modules", {"VizarU.exe", "VizarU.cnt", "Setup.dat", "vizarU.ru", "ZentaX.RU", "1.0.85"},
       false, kLanguageFailed, 2},
      {"item missing after the language modules", {"VizarU.exe", "vizarU.ru", "ZentaX.RU", "Manual\\Guide.pdf", "1.0.85"}, false,
       kCopyFailed, 3},
  };
  int run = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    folder_ = root_.Path() + "\\run" + std::to_string(++run);
    ASSERT_TRUE(ForceDirectories(folder_));
    if (row.readOnlyLeftover) {
      // File names ignore case on Windows, so this file occupies the place that vizarU.ru is to
      // take as vizarU.dll.
      WriteHostFile(folder_ + "\\VizarU.dll", "earlier module");
      ASSERT_TRUE(SetFileAttributesA(folder_ + "\\VizarU.dll", FILE_ATTRIBUTE_READONLY));
    }
    Pack(row.list);
    Install();
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Memo(), "Setup failed.");
    const V memo = Form2->M1->Lines().Lines();
    // "Setup failed." is the last line of the memo, and the reason stands somewhere before it, so
    // all the lines are searched.
    EXPECT_NE(std::find(memo.begin(), memo.end(), row.reason), memo.end());
    EXPECT_EQ(Form2->G1->Progress(), row.progress);
    EXPECT_EQ(Form2->BtnKoniec->Caption(), "Exit");
    if (row.readOnlyLeftover) EXPECT_EQ(ReadHostFile(folder_ + "\\VizarU.dll"), "earlier module");
  }
}

TEST_F(ProgramOnWindowsTest, DecliningTheAgreementChangesNothingAndAFolderThatCannotBeMadeIsNamed) {
  Pack();
  // Each way starts from the agreement page, which the click on BtnDalej has opened. The last one
  // accepts first, to show that going back on it leaves nothing behind either.
  const std::vector<std::pair<const char*, std::function<void(HeadlessView&)>>> ways = {
      {"Cancel", [](HeadlessView& v) { v.Click("BitBtn2"); }},
      {"close box", [](HeadlessView& v) { v.CloseBox(); }},
      {"Accept, Do not accept, Esc", [](HeadlessView& v) { v.Click("RadioButton1").Click("RadioButton2").Key("Esc"); }},
  };
  for (const auto& [name, decline] : ways) {
    SCOPED_TRACE(name);
    NewRun();
    const std::string folder = folder_;
    view_->Then([folder] { Form2->Edit1->SetText(folder); });
    view_->Click("BtnDalej");
    decline(*view_);
    EXPECT_FALSE(StartUp());
    EXPECT_TRUE(view_->MessageBoxes().empty());
    EXPECT_EQ(GetFileAttributesA(folder_), INVALID_FILE_ATTRIBUTES);
    // "(no value)" rather than "(no key)" is expected, so the Locales key itself has to exist
    // before the program runs.
    EXPECT_EQ(Value(kLocales, folder_ + "\\vizarU.exe"), "(no value)");
  }

  // A file where the folder would go: the error box names the folder and nothing is written.
  WriteHostFile(folder_, "a file where a folder would go");
  Install();
  StartUp();
  // This has to be an ASSERT, because the next line reads the first box.
  ASSERT_EQ(view_->MessageBoxes().size(), 1u);
  EXPECT_EQ(view_->MessageBoxes()[0].Box.Text, "Unable to create folder: " + folder_ + ". \rChose another one.");
  EXPECT_EQ(ReadHostFile(folder_), "a file where a folder would go");
  EXPECT_EQ(Value(kLocales, folder_ + "\\vizarU.exe"), "(no value)");
}

}  // namespace
