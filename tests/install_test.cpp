// The install command, run whole through the headless view on installers packed with the real
// packer: every outcome with its faults made for real, the agreement declined, a folder that cannot
// be made, re-installs, and what is left on disk, in the hive and for the installed application.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/Unit2.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/posix/Environment.h"
#include "platform/Registry.h"
#include "platform/headless/HeadlessView.h"
#include "platform/posix/Hive.h"
#include "tests/support/AppRuntime.h"
#include "tests/support/posix/FileSizeLimit.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"

using namespace testing_support;
using V = std::vector<std::string>;
using Files = std::map<std::string, std::string>;
namespace fs = std::filesystem;

namespace {

const std::string kFolder = "c:\\Program Files\\Ravok\\TORVANE";  // the layout's default
const std::string kFolderHost = "drive_c/Program Files/Ravok/TORVANE";
const std::string kLocales = "SOFTWARE\\Borland\\Locales";

const std::string kCopyFailed = "Errors encountered during copying.";
const std::string kLanguageFailed = "Errors encountered during installing Russian language version.";
const std::string kRegistryFailed = "Errors encountered during creating registry keys.";

// What the state table of the window is made of.
struct WindowState {
  V memo;
  bool gauge, next, browse, cancel;
  std::string cancelCaption;
  bool ok;
  bool operator==(const WindowState&) const = default;
};

void PrintTo(const WindowState& s, std::ostream* out) {
  *out << "{memo " << testing::PrintToString(s.memo) << ", G1 " << s.gauge << ", Next " << s.next << ", Browse " << s.browse
       << ", Cancel " << s.cancel << " \"" << s.cancelCaption << "\", OK " << s.ok << "}";
}

WindowState Now() {
  const TForm2& f = *Form2;
  return {f.M1->Lines().Lines(), f.G1->Visible(), f.BtnDalej->Enabled(), f.Button1->Enabled(), f.BtnKoniec->Visible(),
          f.BtnKoniec->Caption(), f.BtnOK->Visible()};
}

const V kIntroduction = {" ", " ", "This will install service software", "of security system control panel", " ", "Ravok TORVANE",
                         " ", "- VizarU -", " ", "version 1.0.85 Russian"};
const V kCopying = {" ", " ", " ", " ", "Copy files to target folder..."};

const WindowState kReady{kIntroduction, false, true, true, true, "Cancel", false};
const WindowState kInstalling{kCopying, true, true, true, true, "Cancel", false};
const WindowState kSucceeded{{" ", " ", " ", " ", "VIZARU installed successfully."}, true, false, false, false, "Cancel", true};
WindowState Failed(const std::string& reason) {
  V memo = kCopying;
  memo.push_back(reason);
  memo.push_back("Setup failed.");
  return {memo, true, false, false, true, "Exit", false};
}

// Every file below a host folder, by its path relative to the folder with "/" between names.
Files Tree(const std::string& folder) {
  Files files;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).generic_string()] = ReadHostFile(it->path().string());
  return files;
}

// Every value of the hive file: "key path|value name", folded, to type and data.
std::map<std::string, std::pair<uint32_t, std::string>> HiveValues() {
  std::map<std::string, std::pair<uint32_t, std::string>> values;
  platform::Hive hive;
  EXPECT_TRUE(platform::ParseHive(ReadHostFile(platform::HivePath()), hive));
  std::function<void(const platform::HiveKey&, const std::string&)> walk = [&](const platform::HiveKey& key, const std::string& path) {
    for (const platform::HiveValue& value : key.Values()) values[platform::FoldName(path + "|" + value.name)] = {value.type, value.data};
    for (const auto& subkey : key.Subkeys()) walk(*subkey, path.empty() ? subkey->Name() : path + "\\" + subkey->Name());
  };
  walk(hive.root, "");
  return values;
}

std::string InstalledValueKey(const std::string& folder) { return platform::FoldName(kLocales + "|" + folder + "\\vizarU.exe"); }

void SetValue(const std::string& keyPath, const std::string& name, uint32_t type, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, type, data.data(), uint32_t(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

class InstallTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    const std::string shipped = SETUP_SOURCE_DIR "/resources/payload";
    const std::string list = ReadHostFile(shipped + "/file.lst");
    TStringList lines;
    ReadListText(list.data(), list.size(), lines);
    shippedList_ = lines.Lines();
    for (size_t i = 0; i + 1 < shippedList_.size(); ++i)
      if (shippedList_[i] != "file.lst") shipped_[shippedList_[i]] = ReadHostFile(shipped + "/" + shippedList_[i]);
    // Values of others that every outcome must leave alone.
    SetValue(kLocales, "C:\\Other\\Tool.exe", REG_SZ, std::string("DEU", 4));
    SetValue("Software\\Ravok\\TORVANE", "Port", REG_SZ, std::string("COM2", 5));
    SetValue("Software\\Ravok\\TORVANE", "Baud", REG_DWORD, std::string("\x80\x25\0\0", 4));
  }
  // An installer whose payload is the shipped one with the list given (the shipped list when
  // empty) and the extra files; unchecked lets the list name items that are not there.
  void Pack(const V& list = {}, const Files& extra = {}, bool unchecked = false) {
    Files files = shipped_;
    files.insert(extra.begin(), extra.end());
    std::string text;
    for (const std::string& line : list.empty() ? shippedList_ : list) text += line + "\r\n";
    ProgramRunTest::Pack(files, text, unchecked);
  }
  // The shipped list with entries put in before the one at the index (before the version when past it).
  V ListWith(const V& entries, size_t at = size_t(-1)) const {
    V list = shippedList_;
    list.insert(list.begin() + std::min(at, list.size() - 1), entries.begin(), entries.end());
    return list;
  }
  // What a complete install leaves in the folder: the payload with its language modules renamed.
  Files Installed() const {
    Files files = shipped_;
    files["vizarU.dll"] = files.extract("vizarU.ru").mapped();
    files["ZentaX.dll"] = files.extract("ZentaX.RU").mapped();
    return files;
  }

  // Sets the target folder as Browse would have left it.
  HeadlessView& Folder(const std::string& folder) {
    return view_->Then([folder] { Form2->Edit1->SetText(folder); });
  }
  // Next, then "Accept" and Next in the agreement.
  HeadlessView& Accept() { return view_->Click("BtnDalej").Click("RadioButton1").Click("BitBtn1"); }
  int Shown(const std::string& form) const {
    return int(std::count(view_->Log().begin(), view_->Log().end(), "show " + form));
  }
  std::string Profile(const std::string& relative) const { return Host("drive_c/users/" + platform::UserName() + "/" + relative); }

  Files shipped_;
  V shippedList_;
};

TEST_F(InstallTest, EveryOutcomeShowsItsOneReasonAndLeavesDiskAndHiveAsItSays) {
  const std::string guide(256 * 1024, 'g');
  // Files of the user's and of an earlier version in the target folder before the install.
  const Files before = {{"Data/panel.cfg", "user settings"}, {"TRV-128.mdf", "earlier TRV-128"}};
  const std::string leftover = "earlier module";

  struct Row {
    const char* name;
    V list;
    Files extra;
    bool unchecked;
    bool readOnlyHive;
    std::string readOnlyLeftover;  // a library of an earlier install that cannot be deleted
    rlim_t fileSizeLimit;
    std::string reason;  // empty for success
    int progress, max;
    std::function<void(Files&)> adjust;  // the folder afterwards, from a complete install
    std::string module;                   // what the installed application loads, if anything
    std::string damagedItem = {};         // an item with one bit flipped, at the place given
    uint64_t damagedAt = 0;
  };
  const Files installed = Installed();
  // The stuck library stays and the module it would be renamed from keeps its ".ru" name.
  const auto languageBlocked = [&](const std::string& library, const std::string& module) {
    const std::string contents = shipped_.at(module);
    return [=](Files& f) {
      f.erase(module.substr(0, module.size() - 3) + ".dll");
      f[module] = contents;
      f[library] = leftover;
    };
  };
  const std::vector<Row> rows = {
      {"all good", {}, {}, false, false, "", 0, "", 10, 10, [](Files&) {}, "vizarU.dll"},
      {"hive read-only", {}, {}, false, true, "", 0, kRegistryFailed, 10, 10, [](Files&) {}, ""},
      {"read-only leftover VizarU.dll", {}, {}, false, false, "VizarU.dll", 0, kLanguageFailed, 10, 10,
       languageBlocked("VizarU.dll", "vizarU.ru"), "VizarU.dll"},
      {"read-only leftover ZentaX.dll", {}, {}, false, false, "ZentaX.dll", 0, kLanguageFailed, 10, 10,
       languageBlocked("ZentaX.dll", "ZentaX.RU"), "vizarU.dll"},
      {"hive and leftover read-only", {}, {}, false, true, "VizarU.dll", 0, kRegistryFailed, 10, 10,
       languageBlocked("VizarU.dll", "vizarU.ru"), ""},
      {"disk full after the language modules", ListWith({"Manual\\Guide.pdf"}), {{"Manual\\Guide.pdf", guide}}, false, false, "",
       64 * 1024, kCopyFailed, 10, 11, [&](Files& f) { f["Manual/Guide.pdf"] = guide.substr(0, 64 * 1024); }, "vizarU.dll"},
      {"item missing after the language modules", ListWith({"Manual\\Guide.pdf"}), {}, true, false, "", 0, kCopyFailed, 10, 11,
       [](Files&) {}, "vizarU.dll"},
      {"item missing before the language modules", ListWith({"Setup.dat"}, 2), {}, true, false, "", 0, kLanguageFailed, 2, 11,
       [&](Files& f) { f = {{"VizarU.cnt", installed.at("VizarU.cnt")}, {"VizarU.exe", installed.at("VizarU.exe")}}; }, ""},
      {"item damaged after the language modules", ListWith({"Manual\\Notes.txt"}), {{"Manual\\Notes.txt", "notes"}}, false, false, "",
       0, kCopyFailed, 10, 11, [](Files& f) { f["Manual/Notes.txt"] = ""; }, "vizarU.dll", "MANUAL_NOTES_TXT", 2},
      // Digests that cannot be trusted check no item, so nothing is written, and the language
      // modules that were never written are the reason shown.
      {"digests damaged", {}, {}, false, false, "", 0, kLanguageFailed, 0, 10, [](Files& f) { f.clear(); }, "", "PAYLOAD.XXH3", 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pack(row.list, row.extra, row.unchecked);
    if (!row.damagedItem.empty()) FlipBit(row.damagedItem, row.damagedAt);
    fs::remove_all(Host(kFolderHost));
    for (const auto& [name, contents] : before) {
      fs::create_directories(fs::path(Host(kFolderHost + "/" + name)).parent_path());
      WriteHostFile(Host(kFolderHost + "/" + name), contents);
    }
    if (!row.readOnlyLeftover.empty()) {
      WriteHostFile(Host(kFolderHost + "/" + row.readOnlyLeftover), leftover);
      chmod(Host(kFolderHost + "/" + row.readOnlyLeftover).c_str(), 0444);
    }
    SetValue(kLocales, kFolder + "\\vizarU.exe", REG_SZ, std::string("ENU", 4));  // from some earlier run
    const auto hiveBefore = HiveValues();
    const std::string hiveText = ReadHostFile(platform::HivePath());
    if (row.readOnlyHive) chmod(platform::HivePath().c_str(), 0444);

    NewRun();
    std::optional<WindowState> installing, atShortcuts;
    V percents;
    view_->OnRedraw = [&](TControl& control) {
      if (&control != Form2->G1) return;
      if (!installing) installing = Now();
      percents.push_back(std::to_string(Form2->G1->PercentDone()));
    };
    view_->OnFormShown = [&](TForm& form) {
      if (&form == Form3) atShortcuts = Now();
    };
    Accept();
    if (row.reason.empty()) view_->Key("Esc");  // No in the shortcut dialog
    {
      std::optional<FileSizeLimit> full;
      if (row.fileSizeLimit) full.emplace(row.fileSizeLimit);
      EXPECT_FALSE(StartUp());
    }
    chmod(platform::HivePath().c_str(), 0644);

    // The window.
    EXPECT_EQ(installing, kInstalling);
    EXPECT_EQ(Now(), row.reason.empty() ? kSucceeded : Failed(row.reason));
    EXPECT_EQ(Form2->G1->Progress(), row.progress);
    EXPECT_EQ(Form2->G1->MaxValue(), row.max);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), std::to_string(row.progress * 100 / row.max));
    if (row.reason.empty()) {
      // The gauge moved file by file while the window took no input, and the shortcut dialog came
      // over the success text with the buttons still as they were.
      EXPECT_EQ(percents, (V{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
      ASSERT_TRUE(atShortcuts.has_value());
      WindowState expected = kInstalling;
      expected.memo = kSucceeded.memo;
      EXPECT_EQ(*atShortcuts, expected);
      EXPECT_EQ(Shown("Form3"), 1);
    } else {
      EXPECT_EQ(Shown("Form3"), 0);
    }
    EXPECT_EQ(Shown("FormLicencjaE"), 1);
    EXPECT_TRUE(view_->MessageBoxes().empty());

    // The folder: what was written, the leftovers and the user's own files.
    Files expected = installed;
    row.adjust(expected);
    expected.insert(before.begin(), before.end());  // kept where the install did not write them
    EXPECT_EQ(Tree(Host(kFolderHost)), expected);

    // The hive: one value changed at most, every other value as it was.
    const auto hiveAfter = HiveValues();
    const bool written = row.reason != kRegistryFailed;
    using Value = std::pair<uint32_t, std::string>;
    if (!written) {
      EXPECT_EQ(ReadHostFile(platform::HivePath()), hiveText);
    }
    for (const auto& [name, value] : hiveBefore) {
      if (name == InstalledValueKey(kFolder) && written) continue;
      EXPECT_EQ(hiveAfter.count(name) ? hiveAfter.at(name) : Value{}, value) << name;
    }
    EXPECT_EQ(hiveAfter.size(), hiveBefore.size());
    if (written) {
      EXPECT_EQ(hiveAfter.at(InstalledValueKey(kFolder)), (Value{REG_SZ, std::string("DLL", 4)}));
    }

    // The language module the installed application would load: none where the value was not
    // written ("ENU" names no file) or the modules were never written.
    const ApplicationStart start = StartApplication(platform::HivePath(), kFolder);
    EXPECT_EQ(start.ModuleFile.empty() ? "" : fs::path(start.ModuleFile).filename().string(), row.module) << start.Extension;
  }
}

TEST_F(InstallTest, ALinkPlantedInTheTargetFolderStopsTheCopyAndNothingOutsideChanges) {
  Pack(ListWith({"Docs\\Guide.txt"}), {{"Docs\\Guide.txt", "guide"}});
  const std::string outside = scratch_.Path() + "/outside";
  struct Row {
    const char* name;
    std::string link, to;
    std::string reason;  // a stop before the language modules leaves them unrenamed
    int progress;
  };
  const std::vector<Row> rows = {
      {"the executable in another case", "vizaru.EXE", outside + "/secret.txt", kLanguageFailed, 1},
      {"a language module", "vizarU.ru", outside + "/secret.txt", kLanguageFailed, 3},
      {"the list", "file.lst", outside + "/secret.txt", kCopyFailed, 5},
      {"a dangling link", "TRV-32.mdf", outside + "/made.mdf", kCopyFailed, 7},
      {"a sub-folder", "docs", outside + "/dir", kCopyFailed, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Host(kFolderHost));
    fs::remove_all(outside);
    fs::create_directories(Host(kFolderHost));
    fs::create_directories(outside + "/dir");
    WriteHostFile(outside + "/secret.txt", "outside, keep me");
    ASSERT_EQ(symlink(row.to.c_str(), Host(kFolderHost + "/" + row.link).c_str()), 0);
    NewRun();
    Accept();
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Now(), Failed(row.reason));
    EXPECT_EQ(Form2->G1->Progress(), row.progress);
    EXPECT_EQ(Shown("Form3"), 0);
    EXPECT_TRUE(view_->MessageBoxes().empty());
    EXPECT_EQ(ReadHostFile(outside + "/secret.txt"), "outside, keep me");
    EXPECT_TRUE(fs::is_empty(outside + "/dir"));
    EXPECT_FALSE(HostExists(outside + "/made.mdf"));
  }
}

TEST_F(InstallTest, AChosenFolderThatIsALinkOrHasANonAsciiNameIsInstalledInto) {
  Pack();
  const std::string real = scratch_.Path() + "/real";
  fs::create_directories(real);
  ASSERT_EQ(symlink(real.c_str(), Host("drive_c/Linked").c_str()), 0);
  struct Case {
    std::string folder, host;
  };
  // "Café" in the code page is "Café" in UTF-8 on the host, where a file manager shows it.
  for (const Case& c : std::vector<Case>{{"C:\\Linked", real}, {"C:\\Program Files\\Caf\xE9", Host("drive_c/Program Files/Café")}}) {
    SCOPED_TRACE(c.folder);
    NewRun();
    Folder(c.folder);
    Accept();
    view_->Key("Esc");
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Now(), kSucceeded);
    EXPECT_EQ(Tree(c.host), Installed());
    EXPECT_EQ(HiveValues().at(InstalledValueKey(c.folder)).second, std::string("DLL", 4));
    const ApplicationStart start = StartApplication(platform::HivePath(), c.folder);
    EXPECT_EQ(fs::path(start.ModuleFile).filename(), "vizarU.dll");
    EXPECT_EQ(ReadHostFile(start.ModuleFile), shipped_.at("vizarU.ru"));
  }
}

TEST_F(InstallTest, AHostFileNameInUtf8GivesTheCaptionAndTitleInTheCodePage) {
  Pack();
  platform::SetModuleFileName(platform::WindowsPathOf("/opt/ÉTÉ.Setup.exe"));
  NewRun();
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(Form2->Caption(), "\xC9T\xC9.Setup");
  EXPECT_EQ(app_->Title(), "\xC9t\xE9");
}

TEST_F(InstallTest, DecliningTheAgreementChangesNothingAndNextAsksAgain) {
  Pack();
  const std::string hive = ReadHostFile(platform::HivePath());
  struct Way {
    const char* name;
    std::function<void(HeadlessView&)> decline;
  };
  const std::vector<Way> ways = {
      {"Cancel", [](HeadlessView& v) { v.Click("BitBtn2"); }},
      {"close box", [](HeadlessView& v) { v.CloseBox(); }},
      {"Accept, Do not accept, Esc", [](HeadlessView& v) { v.Click("RadioButton1").Click("RadioButton2").Key("Esc"); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    NewRun();
    std::optional<WindowState> between;
    view_->Click("BtnDalej");
    way.decline(*view_);
    view_->Then([&] { between = Now(); }).Click("BtnDalej").Click("BitBtn2");
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(between, kReady);
    EXPECT_EQ(Now(), kReady);
    EXPECT_EQ(Shown("FormLicencjaE"), 2);
    EXPECT_FALSE(FormLicencjaE->Visible());
    EXPECT_TRUE(view_->MessageBoxes().empty());
    EXPECT_FALSE(HostExists(Host("drive_c/Program Files")));
    EXPECT_EQ(ReadHostFile(platform::HivePath()), hive);
  }
}

TEST_F(InstallTest, AFolderThatCannotBeCreatedIsNamedAndTheWindowStaysReady) {
  Pack();
  WriteHostFile(Host("drive_c/Blocker"), "a file where a folder would go");
  const std::string hive = ReadHostFile(platform::HivePath());
  for (const std::string folder : {"Q:\\Ravok", "C:\\Blocker\\TORVANE"}) {
    SCOPED_TRACE(folder);
    NewRun();
    std::optional<WindowState> afterBox;
    bool acceptKept = false, nextEnabled = false;
    Folder(folder);
    Accept();
    view_->Then([&] {
      afterBox = Now();
      Form2->Edit1->SetText("C:\\Elsewhere");
    });
    // The agreement comes again with the earlier choice.
    view_->Click("BtnDalej").Then([&] {
      acceptKept = FormLicencjaE->RadioButton1->Checked();
      nextEnabled = FormLicencjaE->BitBtn1->Enabled();
    });
    view_->Click("BitBtn1").Key("Esc");
    EXPECT_FALSE(StartUp());

    ASSERT_EQ(view_->MessageBoxes().size(), 1u);
    const TMessageBox& box = view_->MessageBoxes()[0].Box;
    EXPECT_EQ(box.Text, "Unable to create folder: " + folder + ". \rChose another one.");
    EXPECT_EQ(box.Lines(), (V{"Unable to create folder: " + folder + ". ", "Chose another one."}));
    EXPECT_EQ(box.Title, "Error");
    EXPECT_EQ(box.Type, mtError);
    EXPECT_EQ(box.Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(afterBox, kReady);
    EXPECT_TRUE(acceptKept);
    EXPECT_TRUE(nextEnabled);
    EXPECT_EQ(Shown("FormLicencjaE"), 2);
    // Nothing of the failed attempt anywhere; the second one installed where it was told.
    EXPECT_EQ(Now(), kSucceeded);
    EXPECT_EQ(Tree(Host("drive_c/Elsewhere")), Installed());
    EXPECT_FALSE(HostExists(Host("drive_q")));
    EXPECT_EQ(ReadHostFile(Host("drive_c/Blocker")), "a file where a folder would go");
    EXPECT_EQ(HiveValues().count(InstalledValueKey(folder)), 0u);
    fs::remove_all(Host("drive_c/Elsewhere"));
  }
  EXPECT_NE(ReadHostFile(platform::HivePath()), hive);  // the successful runs wrote their value
}

TEST_F(InstallTest, FoldersAreCreatedAsDeepAsNeededAndAnExistingOneIsUsedAsItIs) {
  Pack();
  struct Case {
    std::string folder, host;
    bool existing;
  };
  for (const Case& c : std::vector<Case>{{"C:\\Data\\Apps\\Ravok\\Service\\TORVANE", "drive_c/Data/Apps/Ravok/Service/TORVANE", false},
                                         {"c:\\DATA\\apps", "drive_c/Data/Apps", true}}) {
    SCOPED_TRACE(c.folder);
    NewRun();
    Folder(c.folder);
    Accept();
    view_->Key("Esc");
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Now(), kSucceeded);
    Files expected = Installed();
    if (c.existing) {  // the earlier install below it stays as it is
      for (const auto& [name, contents] : Installed()) expected["Ravok/Service/TORVANE/" + name] = contents;
    }
    EXPECT_EQ(Tree(Host(c.host)), expected);
    EXPECT_TRUE(fs::is_directory(Host(c.host)));
    EXPECT_EQ(StartApplication(platform::HivePath(), c.folder).ModuleFile, Host(c.host + "/vizarU.dll"));
  }
}

TEST_F(InstallTest, AReinstallReplacesTheEarlierInstallAndTheApplicationFindsItsModule) {
  Pack();
  EXPECT_TRUE(StartApplication(platform::HivePath(), kFolder).ExecutableFile.empty());

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    if (run == 2) {
      // What an older version and a later change of language left behind.
      for (const std::string name : {"MIRAX64.DLL", "Zenta64.dll", "mirax64.cnt", "Mirax64.HLP"})
        WriteHostFile(Host(kFolderHost + "/" + name), "older module");
      WriteHostFile(Host(kFolderHost + "/VizarU.exe"), "stale");
      SetValue(kLocales, "C:\\PROGRAM FILES\\RAVOK\\TORVANE\\VIZARU.EXE", REG_BINARY, "ENU");
    }
    NewRun();
    Accept();
    view_->Key("Esc");
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Now(), kSucceeded);
    EXPECT_EQ(Tree(Host(kFolderHost)), Installed());

    const ApplicationStart start = StartApplication(platform::HivePath(), kFolder);
    EXPECT_EQ(start.Extension, "DLL");
    EXPECT_EQ(start.Module, kFolder + "\\VizarU.DLL");
    EXPECT_EQ(fs::path(start.ModuleFile).filename(), "vizarU.dll");
    EXPECT_EQ(ReadHostFile(start.ModuleFile), shipped_.at("vizarU.ru"));
  }
  // The value kept the name it was first written with, and no second one was added.
  platform::Hive hive;
  ASSERT_TRUE(platform::ParseHive(ReadHostFile(platform::HivePath()), hive));
  const platform::HiveKey* locales = hive.root.FindSubkey("SOFTWARE")->FindSubkey("Borland")->FindSubkey("Locales");
  ASSERT_NE(locales, nullptr);
  ASSERT_EQ(locales->Values().size(), 2u);
  EXPECT_EQ(locales->Values()[1].name, kFolder + "\\vizarU.exe");
  EXPECT_EQ(locales->Values()[1].type, REG_SZ);
}

TEST_F(InstallTest, ATargetFolderEndingInASeparatorKeepsItDoubledInTheValueName) {
  Pack();
  for (const std::string folder : {"C:\\", "C:\\Ravok\\TORVANE\\"}) {
    SCOPED_TRACE(folder);
    const std::string host = folder == "C:\\" ? "drive_c" : "drive_c/Ravok/TORVANE";
    NewRun();
    Folder(folder);
    Accept();
    view_->Key("Esc");
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Now(), kSucceeded);
    for (const auto& [name, contents] : Installed()) EXPECT_EQ(ReadHostFile(Host(host + "/" + name)), contents) << name;
    EXPECT_FALSE(HostExists(Host(host + "/file.lst")));

    platform::Hive hive;
    ASSERT_TRUE(platform::ParseHive(ReadHostFile(platform::HivePath()), hive));
    const platform::HiveKey* locales = hive.root.FindSubkey("SOFTWARE")->FindSubkey("Borland")->FindSubkey("Locales");
    ASSERT_NE(locales, nullptr);
    const platform::HiveValue* value = locales->FindValue(folder + "\\vizarU.exe");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->name, folder + "\\vizarU.exe");
    EXPECT_EQ(value->data, std::string("DLL", 4));
    EXPECT_EQ(locales->FindValue(folder + "vizarU.exe"), nullptr);
    EXPECT_EQ(fs::path(StartApplication(platform::HivePath(), folder).ModuleFile).filename(), "vizarU.dll");
  }
}

TEST_F(InstallTest, AfterTheOutcomeOnlyClosingIsLeft) {
  Pack();
  // Succeeded: Esc finds no cancel button, Next cannot run again, Enter presses OK.
  NewRun();
  Accept();
  view_->Key("Esc");
  EXPECT_FALSE(StartUp());
  view_->Key("Esc").Click("BtnDalej").Click("Button1");
  EXPECT_FALSE(view_->Run());
  EXPECT_TRUE(Form2->Visible());
  EXPECT_EQ(Now(), kSucceeded);
  view_->Key("Enter");
  EXPECT_TRUE(view_->Run());
  EXPECT_FALSE(Form2->Visible());
  EXPECT_EQ(Shown("FormLicencjaE"), 1);

  // Failed: Enter does nothing, Next cannot run again, Esc presses Exit.
  fs::remove_all(Host(kFolderHost));
  chmod(platform::HivePath().c_str(), 0444);
  NewRun();
  Accept();
  EXPECT_FALSE(StartUp());
  chmod(platform::HivePath().c_str(), 0644);
  EXPECT_EQ(Now(), Failed(kRegistryFailed));
  view_->Key("Enter").Click("BtnDalej");
  EXPECT_FALSE(view_->Run());
  EXPECT_TRUE(Form2->Visible());
  EXPECT_EQ(Shown("FormLicencjaE"), 1);
  view_->Key("Esc");
  EXPECT_TRUE(view_->Run());
  EXPECT_FALSE(Form2->Visible());
}

TEST_F(InstallTest, TheShortcutDialogMakesTheTickedShortcutsOnYesAndNoneOtherwise) {
  Pack();
  struct Case {
    const char* name;
    std::function<void(HeadlessView&)> answer;
    bool desktop, startMenu;
  };
  const std::vector<Case> cases = {
      {"Esc", [](HeadlessView& v) { v.Key("Esc"); }, false, false},
      {"No", [](HeadlessView& v) { v.Click("BitBtn2"); }, false, false},
      {"close box", [](HeadlessView& v) { v.CloseBox(); }, false, false},
      {"Enter (Yes)", [](HeadlessView& v) { v.Key("Enter"); }, true, true},
      {"only in Menu Start, Yes", [](HeadlessView& v) { v.Click("CheckBox1").Click("BitBtn1"); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Profile("Desktop/VizarU.lnk"));
    fs::remove_all(Profile("Start Menu/Programs/Ravok"));
    NewRun();
    Accept();
    c.answer(*view_);
    EXPECT_FALSE(StartUp());
    EXPECT_FALSE(Form3->Visible());
    EXPECT_EQ(Now(), kSucceeded);
    EXPECT_TRUE(view_->MessageBoxes().empty());
    EXPECT_EQ(HostExists(Profile("Desktop/VizarU.lnk")), c.desktop);
    EXPECT_EQ(HostExists(Profile("Start Menu/Programs/Ravok/VizarU.lnk")), c.startMenu);
    for (const std::string file : {"Desktop/VizarU.lnk", "Start Menu/Programs/Ravok/VizarU.lnk"}) {
      if (!HostExists(Profile(file))) continue;
      auto info = LnkInfo(Profile(file));
      EXPECT_EQ(info["exit"], "0") << file;
      EXPECT_EQ(info["Local path"], kFolder + "\\VizarU.exe") << file;
      EXPECT_EQ(info["Working directory"], kFolder) << file;
    }
  }
}

}  // namespace
