// The shortcut dialog through the headless view: what Yes makes for each choice of boxes and
// target folder (the shortcut files read back with lnkinfo), what No, Esc and the close box leave
// alone, how failures are shown, and the dialog's layout and English captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/Com.h"
#include "platform/posix/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/headless/HeadlessView.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/ProgramTest.h"

using testing_support::ProgramTest;
using testing_support::HostExists;
using testing_support::LnkInfo;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;
using V = std::vector<std::string>;

namespace {

const char* const kDefaultFolder = "c:\\Program Files\\Ravok\\TORVANE";
const char* const kDesktopLink = "Desktop/VizarU.lnk";
const char* const kGroup = "Start Menu/Programs/Ravok";
const char* const kGroupLink = "Start Menu/Programs/Ravok/VizarU.lnk";

class Unit3Test : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    liveBefore_ = platform::LiveComObjects();
    freshHive_ = ReadHostFile(platform::HivePath());
    NewRun();
  }
  void TearDown() override {
    app_.reset();
    view_.reset();
    platform::ResetComHooks();
    EXPECT_EQ(platform::LiveComObjects(), liveBefore_);
    ProgramTest::TearDown();
  }
  // Shows Form3 as the install command does, with the target folder in Form2's Edit1 and the
  // steps given ("Click Name", "Close", or keys); its modal result, or -1 when the steps ran out.
  int ShowDialog(const V& steps, const std::string& target = kDefaultFolder) {
    Form2->Edit1->SetText(target);
    for (const std::string& step : steps) {
      if (step.rfind("Click ", 0) == 0) view_->Click(step.substr(6));
      else if (step == "Close") view_->CloseBox();
      else view_->Key(step);
    }
    try {
      return Form3->ShowModal();
    } catch (const HeadlessScriptEnded&) {
      return -1;
    }
  }
  std::string Profile(const std::string& relative) const {
    return Host("drive_c/users/" + platform::UserName() + "/" + relative);
  }
  // The hive and the shell folders as the test found them, for the next case of a table.
  void FreshProfile() {
    WriteHostFile(platform::HivePath(), freshHive_);
    std::filesystem::remove_all(Profile(kDesktopLink));
    std::filesystem::remove_all(Profile(kGroup));
  }
  // Every file and folder below the root, with the contents of the files. The hive's lock file
  // is left out: every registry writer makes it, empty, even one that changes nothing.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
      const std::string path = entry.path().string().substr(root_.Path().size() + 1);
      if (path == "hkcu.reg.lock") continue;
      all[path] = entry.is_directory() ? "(folder)" : ReadHostFile(entry.path().string());
    }
    return all;
  }
  // "added PATH", "removed PATH", "changed PATH" between two snapshots.
  static V Differences(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    V changes;
    for (const auto& [path, contents] : before) {
      const auto it = after.find(path);
      if (it == after.end()) changes.push_back("removed " + path);
      else if (it->second != contents) changes.push_back("changed " + path);
    }
    for (const auto& [path, contents] : after)
      if (!before.count(path)) changes.push_back("added " + path);
    return changes;
  }
  std::string ProfileRelative(const std::string& relative) const { return "drive_c/users/" + platform::UserName() + "/" + relative; }
  // Sets a value of the shell folders key.
  void SetShellFolder(const std::string& name, const void* data, uint32_t size, uint32_t type) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                              KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, type, data, size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Takes the value's line out of the hive file.
  void RemoveShellFolder(const std::string& name) {
    std::string hive = ReadHostFile(platform::HivePath());
    const size_t at = hive.find("\"" + name + "\"=");
    ASSERT_NE(at, std::string::npos);
    hive.erase(at, hive.find('\n', at) + 1 - at);
    WriteHostFile(platform::HivePath(), hive);
  }
  // The shortcut file at that host path starts the program in the target folder.
  void ExpectShortcut(const std::string& hostPath, const std::string& target) {
    SCOPED_TRACE(hostPath);
    std::map<std::string, std::string> info = LnkInfo(hostPath);
    EXPECT_EQ(info["exit"], "0");
    EXPECT_EQ(info["Local path"], target + "\\VizarU.exe");
    EXPECT_EQ(info["Working directory"], target);
    EXPECT_EQ(info["Command line arguments"], " ");
  }
  void ExpectClosedAfterShowing() {
    EXPECT_FALSE(Form3->Visible());
    EXPECT_TRUE(Form2->Enabled());
    EXPECT_EQ(app_->ActiveForm(), Form2);
  }

  int liveBefore_ = 0;
  std::string freshHive_;
};

TEST_F(Unit3Test, YesMakesTheTickedShortcutsAndNothingElse) {
  struct Case {
    V steps;
    std::string target;
    bool desktop, startMenu;
  };
  const std::vector<Case> cases = {
      {{"Click BitBtn1"}, kDefaultFolder, true, true},
      {{"Enter"}, kDefaultFolder, true, true},
      {{"Space"}, kDefaultFolder, true, true},
      // Spaces stay unquoted; a drive root keeps its doubled separator in the target path.
      {{"Click BitBtn1"}, "C:\\My Programs\\Viz Aru", true, true},
      {{"Enter"}, "C:\\", true, true},
      {{"Click BitBtn1"}, "D:\\Service Tools\\", true, true},
      // One box cleared; Enter on a check box still presses Yes.
      {{"Click CheckBox2", "Click BitBtn1"}, kDefaultFolder, true, false},
      {{"Click CheckBox1", "Enter"}, kDefaultFolder, false, true},
      {{"Tab", "Space", "Enter"}, "C:\\Viz Aru", false, true},
      // Both cleared: Yes closes the dialog and nothing is made, not even a registry key.
      {{"Click CheckBox1", "Click CheckBox2", "Click BitBtn1"}, kDefaultFolder, false, false},
      {{"Tab", "Space", "Tab", "Space", "Enter"}, kDefaultFolder, false, false},
  };
  for (const Case& c : cases) {
    std::string where = c.target;
    for (const std::string& step : c.steps) where += " [" + step + "]";
    SCOPED_TRACE(where);
    NewRun();
    FreshProfile();
    const auto before = Snapshot();
    EXPECT_EQ(ShowDialog(c.steps, c.target), mrOk);
    ExpectClosedAfterShowing();
    EXPECT_TRUE(view_->MessageBoxes().empty());
    EXPECT_EQ(Form3->CheckBox1->Checked(), c.desktop);
    EXPECT_EQ(Form3->CheckBox2->Checked(), c.startMenu);
    V added;
    if (c.desktop) added.push_back("added " + ProfileRelative(kDesktopLink));
    if (c.startMenu) added.insert(added.end(), {"added " + ProfileRelative(kGroup), "added " + ProfileRelative(kGroupLink)});
    EXPECT_EQ(Differences(before, Snapshot()), added);
    if (c.desktop) ExpectShortcut(Profile(kDesktopLink), c.target);
    if (c.startMenu) ExpectShortcut(Profile(kGroupLink), c.target);
  }
}

TEST_F(Unit3Test, NoEscAndTheCloseBoxTouchNothing) {
  struct Case {
    V steps;
    int result;
  };
  const std::vector<Case> cases = {
      {{"Click BitBtn2"}, mrNo},
      {{"Esc"}, mrNo},
      {{"Click CheckBox1", "Esc"}, mrNo},
      {{"Tab Tab Tab", "Enter"}, mrNo},  // Enter on No is No
      {{"Close"}, mrCancel},
      {{"Alt+F4"}, mrCancel},
  };
  for (const Case& c : cases) {
    std::string where;
    for (const std::string& step : c.steps) where += "[" + step + "]";
    SCOPED_TRACE(where);
    NewRun();
    const auto before = Snapshot();
    const std::string hive = ReadHostFile(platform::HivePath());
    EXPECT_EQ(ShowDialog(c.steps), c.result);
    ExpectClosedAfterShowing();
    EXPECT_EQ(Differences(before, Snapshot()), V{});
    EXPECT_EQ(ReadHostFile(platform::HivePath()), hive);
    EXPECT_TRUE(view_->MessageBoxes().empty());
  }
}

TEST_F(Unit3Test, AnExistingGroupFolderIsUsedAndExistingShortcutFilesAreReplaced) {
  ASSERT_TRUE(std::filesystem::create_directories(Profile(kGroup)));
  WriteHostFile(Profile(kGroup) + "/Manual.txt", "kept");
  WriteHostFile(Profile(kDesktopLink), "not a shortcut at all");
  WriteHostFile(Profile(kGroupLink), std::string(5000, 'x'));
  EXPECT_EQ(ShowDialog({"Click BitBtn1"}), mrOk);
  EXPECT_TRUE(view_->MessageBoxes().empty());
  ExpectShortcut(Profile(kDesktopLink), kDefaultFolder);
  ExpectShortcut(Profile(kGroupLink), kDefaultFolder);
  EXPECT_LT(ReadHostFile(Profile(kGroupLink)).size(), 5000u);  // replaced, not written over
  EXPECT_EQ(ReadHostFile(Profile(kGroup) + "/Manual.txt"), "kept");
}

TEST_F(Unit3Test, AFailingDesktopShortcutIsShownOnceAndTheDialogStillCloses) {
  struct Case {
    const char* what;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{"no shell-link class", "Class not registered."},
                                         {"Desktop of type REG_DWORD", "Invalid data type for 'Desktop'"}}) {
    SCOPED_TRACE(c.what);
    NewRun();
    FreshProfile();
    platform::ResetComHooks();
    if (std::string(c.what) == "no shell-link class") {
      platform::SetClassRegistered(CLSID_ShellLink, false);
    } else {
      const uint32_t number = 7;
      SetShellFolder("Desktop", &number, sizeof number, REG_DWORD);
    }
    EXPECT_EQ(ShowDialog({"Click BitBtn1"}), mrOk);
    ExpectClosedAfterShowing();
    ASSERT_EQ(view_->MessageBoxes().size(), 1u);
    const TMessageBox& box = view_->MessageBoxes()[0].Box;
    EXPECT_EQ(box.Text, c.message);
    EXPECT_EQ(box.Type, mtError);
    EXPECT_EQ(box.Title, "setup");
    EXPECT_EQ(box.Buttons, (TMsgDlgButtons{mbOK}));
    // The box came while the dialog was still up, and the Start-menu shortcut, which the registry
    // case could have made, was not attempted.
    const V& log = view_->Log();
    const auto boxAt = std::find(log.begin(), log.end(), "box setup: " + c.message);
    EXPECT_NE(std::find(boxAt, log.end(), "hide Form3"), log.end());
    EXPECT_FALSE(HostExists(Profile(kGroup)));
    EXPECT_FALSE(HostExists(Profile(kDesktopLink)));
    EXPECT_EQ(platform::LiveComObjects(), liveBefore_);
  }
}

TEST_F(Unit3Test, AShellFolderMissingOrEmptyMakesThatShortcutNowhereAndTheOtherOneStill) {
  struct Case {
    const char* what;
    bool desktopMade, startMenuMade;
  };
  for (const Case& c : std::vector<Case>{{"Desktop missing", false, true}, {"Desktop empty", false, true}, {"Programs missing", true, false}}) {
    SCOPED_TRACE(c.what);
    NewRun();
    FreshProfile();
    const std::string what = c.what;
    if (what == "Desktop missing") RemoveShellFolder("Desktop");
    else if (what == "Programs missing") RemoveShellFolder("Programs");
    else SetShellFolder("Desktop", "", 1, REG_SZ);
    // The root of the current drive is where such a shortcut would have landed.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    const auto before = Snapshot();
    EXPECT_EQ(ShowDialog({"Enter"}), mrOk);
    ExpectClosedAfterShowing();
    EXPECT_TRUE(view_->MessageBoxes().empty());
    V added;
    if (c.desktopMade) added.push_back("added " + ProfileRelative(kDesktopLink));
    if (c.startMenuMade) added.insert(added.end(), {"added " + ProfileRelative(kGroup), "added " + ProfileRelative(kGroupLink)});
    EXPECT_EQ(Differences(before, Snapshot()), added);
    EXPECT_FALSE(HostExists(Host("drive_c/VizarU.lnk")));
    EXPECT_FALSE(HostExists(Host("drive_c/Ravok")));
  }
}

TEST_F(Unit3Test, LaidOutWithPolishCaptionsWhichTheInstallerWindowMakesEnglishBeforeItCanOpen) {
  NewRun(false);
  TForm3& f = *Form3;
  // Layout captions (code page 1252).
  EXPECT_EQ((V{f.Caption(), f.GroupBox1->Caption(), f.CheckBox1->Caption(), f.CheckBox2->Caption(), f.BitBtn1->Caption(),
               f.BitBtn2->Caption()}),
            (V{"Skr\xF3ty", "Utw\xF3rz skrot do progaramu:", "na Pulpicie", "w Menu Start", "Tak", "&Nie"}));

  EXPECT_EQ(f.ClientWidth(), 221);
  EXPECT_EQ(f.ClientHeight(), 88);
  EXPECT_EQ(f.BorderStyle(), bsToolWindow);
  EXPECT_EQ(f.Position(), poScreenCenter);
  EXPECT_FALSE(f.Visible());
  struct Row {
    TControl* control;
    TControl* parent;
    std::vector<int> bounds;
    int tabOrder;
  };
  for (const Row& r : std::vector<Row>{{f.BitBtn1, &f, {21, 57, 75, 25}, 0},
                                       {f.GroupBox1, &f, {0, 2, 220, 46}, 1},
                                       {f.CheckBox1, f.GroupBox1, {17, 19, 97, 17}, 0},
                                       {f.CheckBox2, f.GroupBox1, {112, 20, 97, 17}, 1},
                                       {f.BitBtn2, &f, {120, 58, 75, 25}, 2}}) {
    SCOPED_TRACE(r.control->Name());
    EXPECT_EQ(r.control->Parent(), r.parent);
    EXPECT_EQ((std::vector<int>{r.control->Left(), r.control->Top(), r.control->Width(), r.control->Height()}), r.bounds);
    EXPECT_EQ(r.control->TabOrder(), r.tabOrder);
  }
  EXPECT_EQ(AllControls(f).size(), 5u);
  EXPECT_EQ(f.BitBtn1->Kind(), bkOK);
  EXPECT_TRUE(f.BitBtn1->Default());
  EXPECT_FALSE(f.BitBtn1->Cancel());
  EXPECT_EQ(f.BitBtn1->ModalResult(), mrOk);
  EXPECT_TRUE(f.BitBtn1->OnClick);
  EXPECT_EQ(f.BitBtn1->Glyph().ResourceName(), "BKOK");
  EXPECT_EQ(f.BitBtn2->Kind(), bkNo);
  EXPECT_TRUE(f.BitBtn2->Cancel());
  EXPECT_FALSE(f.BitBtn2->Default());
  EXPECT_EQ(f.BitBtn2->ModalResult(), mrNo);
  EXPECT_FALSE(f.BitBtn2->OnClick);
  EXPECT_EQ(f.BitBtn2->Glyph().ResourceName(), "BKNO");
  EXPECT_TRUE(f.CheckBox1->Checked());
  EXPECT_TRUE(f.CheckBox2->Checked());

  // The installer window's first show puts the English captions in place; the dialog opens with
  // them, centred, the focus on Yes, and Tab goes round the boxes to No.
  Form2->Show();
  EXPECT_EQ((V{f.Caption(), f.GroupBox1->Caption(), f.CheckBox1->Caption(), f.CheckBox2->Caption(), f.BitBtn1->Caption(),
               f.BitBtn2->Caption()}),
            (V{"Shorcut", "Create shortcut to program:", "on desktop", "in Menu Start", "Yes", "No"}));
  view_->OnFormShown = [](TForm& form) {
    if (&form != Form3) return;
    EXPECT_EQ(form.Caption(), "Shorcut");
    EXPECT_EQ(form.Left(), (1024 - 221) / 2);
    EXPECT_EQ(form.Top(), (768 - 88) / 2);
    EXPECT_FALSE(Form2->Enabled());
  };
  auto focus = std::make_shared<V>();
  const auto record = [focus] { focus->push_back(Form3->ActiveControl() ? Form3->ActiveControl()->Name() : "(none)"); };
  view_->Then(record);
  for (int i = 0; i < 4; ++i) view_->Key("Tab").Then(record);
  EXPECT_EQ(ShowDialog({}), -1);
  EXPECT_EQ(*focus, (V{"BitBtn1", "CheckBox1", "CheckBox2", "BitBtn2", "BitBtn1"}));
  EXPECT_TRUE(view_->MessageBoxes().empty());
}

}  // namespace
