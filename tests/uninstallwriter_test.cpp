// The install side of the uninstaller, run whole headless on installers packed with --uninstall:
// the program and the record in the target folder, the Uninstall key in the hive, what a failed
// install leaves on record, installing twice, and an installer without the option doing nothing new.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/SetupSwitches.h"
#include "app/Startup.h"
#include "app/Unit2.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/posix/Environment.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestSupport.h"
#include "tests/support/posix/FileSizeLimit.h"
#include "tools/InstallLog.h"
#include "tools/UninstallRecord.h"

using namespace testing_support;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Records and key values are compared as text, not as paths, so the spelling counts, down to the
// small drive letter.
const std::string kFolder = "c:\\Program Files\\Ravok\\TORVANE";
const std::string kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VizarU Test";

class UninstallWriterTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    // Small, so that a full disk that stops big.bin leaves room for it.
    program_ = ReadHostFile(SETUP_BINARY_DIR "/setup-bare").substr(0, 64) + " an uninstall program";
    WriteHostFile(scratch_.Path() + "/uninstall-program", program_);
    PackWith({{"vizarU.ru", "ru module"}, {"ZentaX.RU", "zentax module"}, {"VizarU.exe", std::string(3000, 'e')},
              {"Docs\\read me.txt", "text"}, {"big.bin", std::string(200000, 'b')}},
             "vizarU.ru\r\nZentaX.RU\r\nVizarU.exe\r\nDocs\\read me.txt\r\nbig.bin\r\n3.1\r\n");
  }
  void PackWith(const std::map<std::string, std::string>& files, const std::string& list, bool uninstaller = true) {
    const std::string payload = WritePayload(scratch_.Path() + "/payload" + std::to_string(++packs_), files, list);
    std::vector<std::string> args = {"--resources", SETUP_SOURCE_DIR "/resources/forms"};
    if (uninstaller) args.insert(args.end(), {"--uninstall", "VizarU Test", "--uninstaller", scratch_.Path() + "/uninstall-program"});
    ASSERT_EQ(UseModuleFrom(payload, args), 0);
  }
  void FreshRoot() {
    const std::string root = scratch_.Path() + "/root" + std::to_string(++roots_);
    mkdir(root.c_str(), 0755);
    setenv("SETUP_ROOT", root.c_str(), 1);
    platform::ResetEnvironment();
  }
  static std::string At(const std::string& relative) { return platform::RootFolder() + "/" + relative; }
  static std::string HostOf(const std::string& windowsPath) { return platform::HostPathOf(windowsPath); }
  int Run(const std::string& arguments = "") {
    const TSetupSwitches switches = ParseSwitches(SplitCommandLine("setup.exe /S /LOG=C:\\install.log " + arguments));
    SetupVersion = "_____";
    TInstallLog log(switches.LogFile);
    return RunUnattended(switches, &log);
  }
  // The record's lines, each checked to end in CR LF.
  static V RecordLines(const std::string& folder = kFolder) {
    const std::string text = ReadHostFile(HostOf(folder + "\\uninstall.dat"));
    V lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "a line without CR LF: " << text.substr(at);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // The record of an install into kFolder: header, key and folder, then lines with "$" for kFolder.
  static V Expected(V lines) {
    V out = {"_setup uninstall record 1", "key\tVizarU Test", "folder\t" + kFolder};
    for (std::string& line : lines) {
      for (size_t at; (at = line.find('$')) != std::string::npos;) line.replace(at, 1, kFolder);
      out.push_back(line);
    }
    return out;
  }
  static std::string Lnk(bool desktop) {
    const std::string user = "drive_c/users/" + platform::UserName();
    return platform::WindowsPathOf(At(user + (desktop ? "/Desktop/VizarU.lnk" : "/Start Menu/Programs/Ravok/VizarU.lnk")));
  }
  // The Uninstall key's values as type and bytes; empty when the key is missing.
  static std::map<std::string, std::pair<uint32_t, std::string>> KeyValues() {
    std::map<std::string, std::pair<uint32_t, std::string>> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (const char* name : {"DisplayName", "DisplayVersion", "DisplayIcon", "InstallLocation", "UninstallString",
                             "QuietUninstallString", "EstimatedSize", "NoModify", "NoRepair"}) {
      uint32_t type = 0;
      std::string data;
      if (RegQueryValueExA(key, name, &type, &data) == ERROR_SUCCESS) values[name] = {type, data};
    }
    RegCloseKey(key);
    return values;
  }
  static std::pair<uint32_t, std::string> Sz(const std::string& text) { return {REG_SZ, text + '\0'}; }
  static std::pair<uint32_t, std::string> Dword(uint32_t v) {
    return {REG_DWORD, std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}};
  }
  // The record's lines after the header of an install into a fresh environment with both shortcuts:
  // every file, the value, the shortcuts, the target folder's chain and the Start menu group.
  static V WholeInstall();
  std::string program_;
  int roots_ = 0;
};

const V kAllFiles = {"file\t$\\vizarU.ru", "file\t$\\ZentaX.RU", "file\t$\\VizarU.exe", "file\t$\\Docs\\read me.txt",
                     "file\t$\\big.bin", "file\t$\\vizarU.dll", "file\t$\\ZentaX.dll"};
const std::string kValue = "value\tSOFTWARE\\Borland\\Locales\t$\\vizarU.exe";
// The folders an install into a fresh environment makes for the target folder, the topmost first.
const V kMadeChain = {"dir\tc:\\Program Files", "dir\tc:\\Program Files\\Ravok", "dir\t$"};

V UninstallWriterTest::WholeInstall() {
  V lines = kAllFiles;
  lines.push_back(kValue);
  lines.push_back("shortcut\t" + Lnk(true));
  lines.push_back("shortcut\t" + Lnk(false));
  lines.insert(lines.end(), kMadeChain.begin(), kMadeChain.end());
  lines.push_back("dir\t" + Lnk(false).substr(0, Lnk(false).rfind('\\')));
  return lines;
}

TEST_F(UninstallWriterTest, AnInstallWritesTheProgramTheRecordAndTheKeyWithEveryValue) {
  ASSERT_EQ(Run(), ecInstalled);
  EXPECT_EQ(RecordLines(), Expected(WholeInstall()));
  EXPECT_EQ(ReadHostFile(HostOf(kFolder + "\\uninstall.exe")), program_);
  EXPECT_FALSE(HostExists(HostOf(kFolder + "\\uninstall.dat.new")));

  const std::string program = "\"" + kFolder + "\\uninstall.exe\"";
  const uint64_t bytes = 9 + 13 + 3000 + 4 + 200000 + program_.size();
  const std::map<std::string, std::pair<uint32_t, std::string>> expectedValues = {
      {"DisplayName", Sz("VizarU Test")},
      {"DisplayVersion", Sz("3.1")},
      {"DisplayIcon", Sz(program + ",0")},
      {"InstallLocation", Sz(kFolder)},
      {"UninstallString", Sz(program)},
      {"QuietUninstallString", Sz(program + " /S")},
      {"EstimatedSize", Dword(uint32_t((bytes + 1023) / 1024))},
      {"NoModify", Dword(1)},
      {"NoRepair", Dword(1)},
  };
  EXPECT_EQ(KeyValues(), expectedValues);
  // The hive file itself names the key, as any reader of the export format finds it.
  EXPECT_NE(ReadHostFile(platform::HivePath()).find("[HKEY_CURRENT_USER\\" + kKey + "]"), std::string::npos);

  const std::string log = ReadHostFile(At("drive_c/install.log"));
  for (const std::string& line : {"Uninstall program " + kFolder + "\\uninstall.exe: written",
                                 "Uninstall record " + kFolder + "\\uninstall.dat: written",
                                 "Uninstall key HKEY_CURRENT_USER\\" + kKey + ": written"})
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line;
}

TEST_F(UninstallWriterTest, AFailedInstallRecordsWhatItWroteAndIsRegisteredAllTheSame) {
  const std::string inTheWay = "drive_c/Program Files/Ravok/TORVANE/VizarU.exe";
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::optional<testing_support::FileSizeLimit>* limit;
    int code;
    V record;  // after header, key and folder; empty: no record at all
    bool key;
  };
  std::optional<testing_support::FileSizeLimit> limit;
  V partial = {"file\t$\\vizarU.ru", "file\t$\\ZentaX.RU", "file\t$\\vizarU.dll", "file\t$\\ZentaX.dll", kValue};
  V allButTheValue = kAllFiles;
  allButTheValue.insert(allButTheValue.end(), kMadeChain.begin(), kMadeChain.end());
  V withTheValue = kAllFiles;
  withTheValue.push_back(kValue);
  withTheValue.insert(withTheValue.end(), kMadeChain.begin(), kMadeChain.end());
  const Case cases[] = {
      {"a read-only file in the way stops the copy",
       [&] {
         fs::create_directories(fs::path(At(inTheWay)).parent_path());
         WriteHostFile(At(inTheWay), "the user's");
         chmod(At(inTheWay).c_str(), 0444);
       },
       // The folders were there before the install: none of them is on record.
       nullptr, ecCopyFailed, partial, true},
      // big.bin is cut at the limit: a partly written file is on record too.
      {"a full disk", [] {}, &limit, ecCopyFailed, withTheValue, true},
      {"the registry cannot be written",
       [] {
         std::remove(platform::HivePath().c_str());
         mkdir(platform::HivePath().c_str(), 0755);
       },
       nullptr, ecRegistryFailed, allButTheValue, false},
      {"the folder cannot be made", [&] { WriteHostFile(At("drive_c/Program Files"), "a file"); }, nullptr,
       ecFolderNotCreated, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshRoot();
    c.fault();
    int code;
    if (c.limit) {
      c.limit->emplace(64 << 10);
      code = Run();
      c.limit->reset();
    } else {
      code = Run();
    }
    EXPECT_EQ(code, c.code);
    if (c.record.empty()) {
      EXPECT_FALSE(HostExists(HostOf(kFolder + "\\uninstall.dat")));
      EXPECT_FALSE(HostExists(HostOf(kFolder + "\\uninstall.exe")));
    } else {
      EXPECT_EQ(RecordLines(), Expected(c.record));
      EXPECT_EQ(ReadHostFile(HostOf(kFolder + "\\uninstall.exe")), program_);
    }
    EXPECT_EQ(KeyValues().size(), c.key ? 9u : 0u);
    if (HostExists(At(inTheWay)) && (fs::status(At(inTheWay)).permissions() & fs::perms::owner_write) == fs::perms::none) {
      EXPECT_EQ(ReadHostFile(At(inTheWay)), "the user's");
      chmod(At(inTheWay).c_str(), 0644);
    }
  }
}

TEST_F(UninstallWriterTest, InstallingAgainReplacesTheRecordAndKeepsWhatOnlyTheFirstInstallWrote) {
  ASSERT_EQ(Run(), ecInstalled);
  WriteHostFile(HostOf(kFolder + "\\Docs\\mine.txt"), "the user's own");
  // The next version drops big.bin and brings new.txt; no shortcuts this time.
  PackWith({{"vizarU.ru", "ru 2"}, {"ZentaX.RU", "zentax 2"}, {"VizarU.exe", "exe 2"}, {"new.txt", "new"}},
           "vizarU.ru\r\nZentaX.RU\r\nVizarU.exe\r\nnew.txt\r\n3.2\r\n");
  ASSERT_EQ(Run("/NOSHORTCUTS"), ecInstalled);
  EXPECT_EQ(RecordLines(), Expected({"file\t$\\Docs\\read me.txt", "file\t$\\big.bin", "file\t$\\vizarU.ru",
                                     "file\t$\\ZentaX.RU", "file\t$\\VizarU.exe", "file\t$\\new.txt", "file\t$\\vizarU.dll",
                                     "file\t$\\ZentaX.dll", kValue, "shortcut\t" + Lnk(true), "shortcut\t" + Lnk(false),
                                     // The folders only the first install made stay on record too.
                                     kMadeChain[0], kMadeChain[1], kMadeChain[2],
                                     "dir\t" + Lnk(false).substr(0, Lnk(false).rfind('\\'))}));
  EXPECT_EQ(KeyValues()["DisplayVersion"], Sz("3.2"));

  // A file that is not a record of ours is replaced, nothing taken from it.
  WriteHostFile(HostOf(kFolder + "\\uninstall.dat"), "something else\r\nfile\tC:\\windows\\system32\\x.dll\r\n");
  ASSERT_EQ(Run("/NOSHORTCUTS"), ecInstalled);
  EXPECT_EQ(RecordLines(), Expected({"file\t$\\vizarU.ru", "file\t$\\ZentaX.RU", "file\t$\\VizarU.exe", "file\t$\\new.txt",
                                     "file\t$\\vizarU.dll", "file\t$\\ZentaX.dll", kValue}));
}

TEST_F(UninstallWriterTest, AnInteractiveInstallWithoutALogRecordsTheShortcutsItMakes) {
  // Next, "Accept" and Next in the agreement, Yes in the shortcut dialog, OK.
  NewRun().Click("BtnDalej").Click("RadioButton1").Click("BitBtn1").Click("BitBtn1").Click("BtnOK");
  RunSetup();
  EXPECT_EQ(view_->PendingSteps(), 0u);
  EXPECT_EQ(RecordLines(), Expected(WholeInstall()));
  EXPECT_EQ(KeyValues().size(), 9u);
  EXPECT_EQ(Form2->Uninstall, nullptr);
}

TEST_F(UninstallWriterTest, AnInstallerWithoutTheOptionWritesNoUninstallerAndNoKey) {
  PackWith({{"a.txt", "a"}}, "a.txt\r\n1.0\r\n", false);
  ASSERT_EQ(Run(), ecLanguageFailed);  // no language modules in this payload: the renames fail
  // The copy went through before the renames failed, so the missing uninstaller below is not owed
  // to an install that wrote nothing.
  EXPECT_TRUE(HostExists(HostOf(kFolder + "\\a.txt")));
  EXPECT_FALSE(HostExists(HostOf(kFolder + "\\uninstall.exe")));
  EXPECT_FALSE(HostExists(HostOf(kFolder + "\\uninstall.dat")));
  EXPECT_TRUE(KeyValues().empty());
  // Looks for the bare word, so that an Uninstall key for any other name would be found too.
  EXPECT_EQ(ReadHostFile(platform::HivePath()).find("Uninstall"), std::string::npos);
  EXPECT_EQ(ReadHostFile(At("drive_c/install.log")).find("Uninstall"), std::string::npos);
}

}  // namespace
