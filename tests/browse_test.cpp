// Browse in the installer window: where the picker opens, what reaches the target folder box, and
// the current directory before and after, run through the headless view on a packed installer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/Unit2.h"
#include "platform/TestHooks.h"
#include "platform/Files.h"
#include "platform/headless/HeadlessView.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestSupport.h"

using testing_support::ProgramRunTest;
using testing_support::HostExists;
using V = std::vector<std::string>;

namespace {

const char kDefaultFolder[] = "c:\\Program Files\\Ravok\\TORVANE";
const char kQuestion[] = "The specified directory does not exist. Create it?";
// Where the process stands before Browse: somewhere the picker would show if it failed to move.
const char kBefore[] = "X:\\data";

class BrowseTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    Pack({{"a.txt", "a"}}, "a.txt\r\n2.0\r\n");
    ASSERT_EQ(mkdir(Host("drive_x").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Host("drive_x/data").c_str(), 0755), 0);
    NewRun();
    ASSERT_TRUE(SetCurrentDirectoryA(kBefore));
  }
  // The picker's name box, while the picker is open.
  static TEdit& DirEdit() {
    TForm* picker = Application->ActiveForm();
    if (!picker || std::string(picker->ClassName()) != "TSelectDirDlg") throw std::runtime_error("the picker is not open");
    return *picker->Control<TEdit>("DirEdit");
  }
  // A step that notes where the open picker stands: the current directory and its name box.
  std::function<void()> NoteShown() {
    return [this] { shown_.push_back(GetCurrentDirectoryA() + " | " + DirEdit().Text()); };
  }

  std::vector<std::string> shown_;
};

// Each press of Browse works out its start afresh, so one run shows every rule.
TEST_F(BrowseTest, ThePickerOpensAtTheFolderInTheBoxOrAtTheSystemDrivesRoot) {
  std::vector<std::string> after;  // the box and the current directory after each Browse
  const auto noteAfter = [&] { after.push_back(Form2->Edit1->Text() + " | " + GetCurrentDirectoryA()); };
  // The system directory cannot be read: "c:\".
  view_->Then([] { platform::SetSystemDirectoryUnavailable(true); });
  view_->Click("Button1").Then(NoteShown()).Key("Esc").Then(noteAfter);
  // The default folder is missing: the root of the system drive.
  view_->Then([] { platform::SetSystemDirectoryUnavailable(false); });
  view_->Click("Button1").Then(NoteShown()).Key("Esc").Then(noteAfter);
  // The folder in the box exists: there.
  view_->Then([] { ASSERT_TRUE(ForceDirectories("C:\\Program Files\\Ravok\\TORVANE")); });
  view_->Click("Button1").Then(NoteShown()).Key("Esc").Then(noteAfter);
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(shown_, (V{"C:\\ | C:\\", "C:\\ | C:\\", "C:\\Program Files\\Ravok\\TORVANE | C:\\Program Files\\Ravok\\TORVANE"}));
  const std::string unchanged = std::string(kDefaultFolder) + " | " + kBefore;
  EXPECT_EQ(after, (V{unchanged, unchanged, unchanged}));
}

TEST_F(BrowseTest, CancelEscAndTheCloseBoxLeaveTheBoxAndTheCurrentDirectoryAsTheyWere) {
  std::vector<std::string> after;
  const auto noteAfter = [&] {
    after.push_back(Form2->Edit1->Text() + " | " + GetCurrentDirectoryA() + (Form2->Enabled() ? "" : " | disabled"));
  };
  const std::vector<std::function<void(HeadlessView&)>> ways = {
      [](HeadlessView& v) { v.Click("CancelButton"); },
      [](HeadlessView& v) { v.Key("Esc"); },
      [](HeadlessView& v) { v.CloseBox(); },
  };
  for (const auto& way : ways) {
    view_->Click("Button1").DoubleClickItem("DirList", "windows").Type("C:\\elsewhere");
    way(*view_);
    view_->Then(noteAfter);
  }
  EXPECT_FALSE(StartUp());
  const std::string unchanged = std::string(kDefaultFolder) + " | " + kBefore;
  EXPECT_EQ(after, (V{unchanged, unchanged, unchanged}));
  EXPECT_FALSE(DirectoryExists("C:\\elsewhere"));
  EXPECT_TRUE(view_->MessageBoxes().empty());
}

TEST_F(BrowseTest, AnExistingFolderChosenWithOKGoesIntoTheBoxWithItsFullPath) {
  bool installerEnabled = true;
  view_->Click("Button1").Then([&] { installerEnabled = Form2->Enabled(); });
  view_->DoubleClickItem("DirList", "windows").Then(NoteShown());
  view_->DoubleClickItem("DirList", "system32").Then(NoteShown());
  view_->Click("OKButton");
  EXPECT_FALSE(StartUp());
  EXPECT_FALSE(installerEnabled);
  EXPECT_EQ(shown_, (V{"C:\\windows | C:\\windows", "C:\\windows\\system32 | C:\\windows\\system32"}));
  EXPECT_EQ(Form2->Edit1->Text(), "C:\\windows\\system32");
  EXPECT_TRUE(view_->MessageBoxes().empty());
  EXPECT_EQ(GetCurrentDirectoryA(), kBefore);
  EXPECT_TRUE(Form2->Enabled());
}

TEST_F(BrowseTest, ANewFolderTypedIsAskedForNoKeepsThePickerAndYesCreatesItForTheBox) {
  const std::string typed = "C:\\Program Files\\Ravok\\TORVANE";
  std::string stillTyped;
  view_->Click("Button1").Type(typed).Key("Enter").Answer(mrNo);
  view_->Then([&] { stillTyped = DirEdit().Text(); });
  view_->Key("Enter").Answer(mrYes);
  // The next Browse starts from the folder now in the box.
  view_->Click("Button1").Then(NoteShown()).Key("Esc");
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(stillTyped, typed);
  EXPECT_EQ(Form2->Edit1->Text(), typed);
  EXPECT_TRUE(HostExists(Host("drive_c/Program Files/Ravok/TORVANE")));
  ASSERT_EQ(view_->MessageBoxes().size(), 2u);
  for (const auto& shown : view_->MessageBoxes()) {
    EXPECT_EQ(shown.Box.Text, kQuestion);
    EXPECT_EQ(shown.Box.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
  }
  EXPECT_EQ(shown_, V{typed + " | " + typed});
  EXPECT_EQ(GetCurrentDirectoryA(), kBefore);
}

TEST_F(BrowseTest, ADriveRootChosenKeepsItsTrailingSeparator) {
  view_->Click("Button1").ClickItem("DriveList", "X:").Then(NoteShown()).Click("OKButton");
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(shown_, V{"X:\\ | X:\\"});
  EXPECT_EQ(Form2->Edit1->Text(), "X:\\");
  EXPECT_EQ(GetCurrentDirectoryA(), kBefore);
}

TEST_F(BrowseTest, ANameThatIsNotAFullPathIsTakenInTheFolderShown) {
  view_->Click("Button1").DoubleClickItem("DirList", "users").Key("Alt+N").Type("Ravok Files\\Setup").Key("Enter").Answer(mrYes);
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(Form2->Edit1->Text(), "C:\\users\\Ravok Files\\Setup");
  EXPECT_TRUE(HostExists(Host("drive_c/users/Ravok Files/Setup")));
  EXPECT_EQ(GetCurrentDirectoryA(), kBefore);
}

TEST_F(BrowseTest, AnEmptyNameAnsweredYesShowsTheErrorAndLeavesTheBoxAndTheCurrentDirectory) {
  bool ranOn = false;
  view_->Click("Button1").Key("Delete").Then([&] { EXPECT_EQ(DirEdit().Text(), ""); });
  view_->Key("Enter").Answer(mrYes);
  view_->Then([&] { ranOn = Application->ActiveForm() == Form2; });
  EXPECT_FALSE(StartUp());
  EXPECT_TRUE(ranOn);
  ASSERT_EQ(view_->MessageBoxes().size(), 2u);
  EXPECT_EQ(view_->MessageBoxes()[0].Box.Text, kQuestion);
  const TMessageBox& error = view_->MessageBoxes()[1].Box;
  EXPECT_EQ(error.Title, "setup");
  EXPECT_EQ(error.Text, "Unable to create directory.");
  EXPECT_EQ(error.Type, mtError);
  EXPECT_EQ(error.Buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(Form2->Edit1->Text(), kDefaultFolder);
  EXPECT_EQ(GetCurrentDirectoryA(), kBefore);
  EXPECT_TRUE(Form2->Enabled());
}

}  // namespace
