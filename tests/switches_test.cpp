// The command line of an unattended install: how switches are read from a Windows command line and
// from Linux's argv, the install log's text, and whole /S runs in this process against installers
// packed by the real packer, each outcome made for real and read back from the exit code, the disk,
// the hive and the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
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

using namespace testing_support;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// --- Reading the switches.

struct SwitchCase {
  const char* line;  // a whole Windows command line, the program first
  bool silent, noShortcuts, help;
  const char* folder;
  const char* log;
  // Arguments that match no switch, in the order they came and without their quotes: "a b" in
  // quotes is expected as a b.
  V ignored;
};

// Each row compares every field, so a switch that is misread, or that leaks into the folder or the
// log name, fails the row. The program name comes first and must appear in no field, not even
// among the ignored arguments.
TEST(ParseSwitches, ReadsAWindowsCommandLine) {
  const SwitchCase cases[] = {
      {"setup.exe", false, false, false, "", "", {}},
      {"setup.exe /S", true, false, false, "", "", {}},
      {"\"C:\\Program Files\\x y\\setup.exe\" /s /noShortcuts", true, true, false, "", "", {}},
      {"setup.exe\t/S  /D=C:\\Some Folder With Spaces", true, false, false, "C:\\Some Folder With Spaces", "", {}},
      // The rest of the line as it stands: inner runs of blanks kept, trailing ones dropped.
      {"setup.exe /S /D=C:\\a  b\t c   ", true, false, false, "C:\\a  b\t c", "", {}},
      {"setup.exe /D=\"C:\\a b\"", false, false, false, "C:\\a b", "", {}},
      {"setup.exe \"/D=C:\\a b\"", false, false, false, "C:\\a b", "", {}},
      // /D= is the last switch: what follows it is part of the folder.
      {"setup.exe /D=C:\\x /S /LOG=y", false, false, false, "C:\\x /S /LOG=y", "", {}},
      {"setup.exe /LOG=\"C:\\my log.txt\" /S", true, false, false, "", "C:\\my log.txt", {}},
      {"setup.exe /log=install.log", false, false, false, "", "install.log", {}},
      {"setup.exe /?", false, false, true, "", "", {}},
      {"setup.exe /HeLp /S", true, false, true, "", "", {}},
      // Look-alikes of the switches are no switches.
      {"setup.exe -S --silent /SILENT /Dx /LOG= /S2 foo \"a b\" /D=", false, false, false, "", "", {"-S", "--silent", "/SILENT", "/Dx", "/LOG=", "/S2", "foo", "a b", "/D="}},
      {"setup.exe bar /S", true, false, false, "", "", {"bar"}},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.line);
    const TSetupSwitches s = ParseSwitches(SplitCommandLine(c.line));
    EXPECT_EQ(s.Silent, c.silent);
    EXPECT_EQ(s.NoShortcuts, c.noShortcuts);
    EXPECT_EQ(s.Help, c.help);
    EXPECT_EQ(s.Folder, c.folder);
    EXPECT_EQ(s.LogFile, c.log);
    EXPECT_EQ(s.Ignored, c.ignored);
    // Any() has to tell whether some switch was recognised, and ignored arguments do not count:
    // the row of look-alikes expects false. The dereferenced pointers test the first character, so
    // an empty folder or log name counts as not given.
    EXPECT_EQ(s.Any(), c.silent || c.noShortcuts || c.help || *c.folder || *c.log);
  }
}

// Here the shell has already split and unquoted the arguments, so each one is taken whole except
// after /D=, where the pieces that follow belong to the folder.
TEST(ParseSwitches, TakesLinuxArgumentsWholeAndJoinsTheRestForTheFolder) {
  struct Case {
    V argv;
    std::string folder, log;
    bool silent;
  };
  const Case cases[] = {
      // The shell split an unquoted folder; /D= joins the pieces with single spaces.
      {{"_setup", "/S", "/D=C:\\Some", "Folder", "With", "Spaces"}, "C:\\Some Folder With Spaces", "", true},
      // A quoted argument arrives whole, spaces and all; so does a log name with spaces.
      {{"_setup", "/LOG=/tmp/my log.txt", "/D=C:\\a  b"}, "C:\\a  b", "/tmp/my log.txt", false},
      // UTF-8 from the host becomes the code page.
      {{"_setup", "/D=C:\\Z\xc3\xbcrich"}, "C:\\Z\xfcrich", "", false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    // The pointers borrow the strings of the case, which outlives the call. The array holds
    // exactly argc entries and no closing null pointer.
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    const TSetupSwitches s = ParseSwitches(CommandLineArguments(int(argv.size()), argv.data()));
    EXPECT_EQ(s.Folder, c.folder);
    EXPECT_EQ(s.LogFile, c.log);
    EXPECT_EQ(s.Silent, c.silent);
  }
}

// --- The log's text.

class InstallLogTest : public EnvironmentTest {};

TEST_F(InstallLogTest, WritesUtf8LinesWithCrLfAndReplacesAnEarlierLog) {
  const std::string host = platform::RootFolder() + "/drive_c/install.log";
  // The earlier log is 5000 bytes, longer than the new one. If it were overwritten in place and
  // not cut first, the x's would remain at the end and the exact comparison below would fail.
  WriteHostFile(host, std::string(5000, 'x'));
  {
    // The inner block destroys the log before the file is read back, so the test sees the finished
    // file.
    TInstallLog log("C:\\install.log");
    ASSERT_TRUE(log.Opened());
    log.Started("C:\\setup.exe");
    // The entry name holds the code page byte E9 for é, which has to reach the file as the UTF-8
    // bytes C3 A9.
    log.EntryWritten("Docs\\caf\xe9.txt", 12);
    // A line break inside a box's text must not break the log's line. The lone CR becomes " / ",
    // and the blank that stood before it stays, which is why the expected text has two blanks
    // after "x.".
    log.MessageBox("Error", "Unable to create folder: Q:\\x. \rChose another one.");
    log.ExitCode(5);
  }
  const std::string text = ReadHostFile(host);
  const std::regex started("Started: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\r\n");
  std::smatch stamp;
  // The time differs from run to run, so the first line is matched by its shape only.
  // match_continuous ties the match to the start of the text, and everything after the matched
  // length is then compared exactly.
  ASSERT_TRUE(std::regex_search(text, stamp, started, std::regex_constants::match_continuous)) << text;
  EXPECT_EQ(text.substr(stamp.length()),
            "Installer: C:\\setup.exe\r\n"
            "Written: Docs\\caf\xc3\xa9.txt (12 bytes)\r\n"
            "Message box \"Error\": Unable to create folder: Q:\\x.  / Chose another one.\r\n"
            "Exit code: 5\r\n");
}

// A failed open must leave an object that can still be used, so that callers can log without
// asking Opened() first.
TEST_F(InstallLogTest, ALogThatCannotBeCreatedIsNotOpenedAndTakesLinesWithoutHarm) {
  TInstallLog log("Q:\\no such drive\\install.log");
  EXPECT_FALSE(log.Opened());
  log.Line("nothing");
}

// --- Whole unattended runs.

const std::string kDefault = "c:\\Program Files\\Ravok\\TORVANE";

// Packs one installer for each test, runs it in this process with Run, and reads the results from
// the current root. The root is shared by all runs of a test until FreshRoot replaces it, so a
// later run finds what an earlier one installed.
class UnattendedTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    // The language modules come first, so that a copy that stops at big.bin leaves the renames
    // their files.
    Pack({{"vizarU.ru", "ru module"}, {"ZentaX.RU", "zentax module"}, {"VizarU.exe", std::string(3000, 'e')},
          {"Docs\\read me.txt", "text"}, {"big.bin", std::string(200000, 'b')}},
         "vizarU.ru\r\nZentaX.RU\r\nVizarU.exe\r\nDocs\\read me.txt\r\nbig.bin\r\n3.1\r\n");
  }
  // A new empty environment, for the next case of a table.
  void FreshRoot() {
    // The counter gives each call a folder of its own, root1, then root2 and so on; the earlier
    // roots stay in the scratch folder.
    const std::string root = scratch_.Path() + "/root" + std::to_string(++roots_);
    mkdir(root.c_str(), 0755);
    // The variable is changed before the reset, so that the environment is set up afresh from the
    // new root and not from the old one.
    setenv("SETUP_ROOT", root.c_str(), 1);
    platform::ResetEnvironment();
  }
  // Host path of a file or folder below the current root.
  static std::string At(const std::string& relative) { return platform::RootFolder() + "/" + relative; }
  // Runs /S with the switches of the command line given after the program's name.
  int Run(const std::string& arguments) {
    // The caller's arguments go last because /D= takes the rest of the line. With /S and /LOG=
    // after it, both would become part of the folder's name.
    switches_ = ParseSwitches(SplitCommandLine("setup.exe /S /LOG=C:\\install.log " + arguments));
    // This is a global that outlives a run, so it is put back to the same text each time and no
    // run starts with the version an earlier one left there.
    SetupVersion = "_____";
    std::optional<TInstallLog> log;
    log.emplace(switches_.LogFile);
    const int code = RunUnattended(switches_, &*log);
    // RunUnattended does not log its exit code; its caller does, as here. The log is destroyed on
    // return, so LogLines can be called right after Run.
    log->ExitCode(code);
    return code;
  }
  V LogLines() {
    std::istringstream text(ReadHostFile(At("drive_c/install.log")));
    V lines;
    for (std::string line; std::getline(text, line);) {
      // getline removes the LF and must leave a CR. An empty string here means a line ended by LF
      // alone, which fails the test and is also why the pop_back below is guarded.
      EXPECT_FALSE(line.empty() || line.back() != '\r') << "not ended by CR LF: " << line;
      if (!line.empty()) line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // Compares whole lines, not parts of them, and reads the log from disk again on each call.
  bool Logged(const std::string& line) {
    const V lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Gives the raw bytes of the value, its closing NUL included, so callers compare with four bytes
  // for DLL. A missing key and a missing value both give nullopt.
  std::optional<std::string> LanguageValue(const std::string& folder) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Borland\\Locales", 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    uint32_t type = 0;
    std::string data;
    const uint32_t status = RegQueryValueExA(key, folder + "\\vizarU.exe", &type, &data);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return data;
  }
  static std::string Lnk(bool desktop) {
    const std::string user = "drive_c/users/" + platform::UserName();
    return At(user + (desktop ? "/Desktop/VizarU.lnk" : "/Start Menu/Programs/Ravok/VizarU.lnk"));
  }
  // Every "Written:" line names a file of that size on disk, under its name after the renames.
  void ExpectWrittenLinesMatchTheDisk(const std::string& folder, size_t expectedLines) {
    size_t count = 0;
    for (const std::string& line : LogLines()) {
      if (line.rfind("Written: ", 0) != 0) continue;
      // Searching from the end finds the size even if the entry's name has a bracket of its own.
      // For "Written: vizarU.ru (9 bytes)", the name is what lies between the 9 characters of the
      // prefix and the bracket, and stoull reads 9 and stops at the blank.
      const size_t open = line.rfind(" (");
      std::string entry = line.substr(9, open - 9);
      const unsigned long long size = std::stoull(line.substr(open + 2));
      // The log names the entry as it was packed, before the rename, while the disk holds it under
      // its later name.
      if (entry == "vizarU.ru") entry = "vizarU.dll";
      if (entry == "ZentaX.RU") entry = "ZentaX.dll";
      struct stat info {};
      ASSERT_EQ(stat(platform::HostPathOf(folder + "\\" + entry).c_str(), &info), 0) << line;
      EXPECT_EQ(static_cast<unsigned long long>(info.st_size), size) << line;
      ++count;
    }
    // Without the count, a log with no "Written:" lines would pass, since the loop would have
    // checked nothing.
    EXPECT_EQ(count, expectedLines);
  }
  TSetupSwitches switches_;
  int roots_ = 0;
};

// The cases share one root on purpose of no reset between them: the third installs over the first
// in the default folder, so its renames succeed only if the old language modules are deleted
// beforehand.
TEST_F(UnattendedTest, InstallsEverythingWithTheValueAndBothShortcutsAndLogsEachStep) {
  struct Case {
    std::string arguments, folder;
    bool shortcuts;
  };
  const Case cases[] = {
      {"", kDefault, true},
      {"/D=C:\\Some Folder With Spaces", "C:\\Some Folder With Spaces", true},
      {"/NOSHORTCUTS unknown-argument", kDefault, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ASSERT_EQ(Run(c.arguments), ecInstalled);
    EXPECT_EQ(ReadHostFile(platform::HostPathOf(c.folder + "\\VizarU.dll")), "ru module");
    EXPECT_EQ(ReadHostFile(platform::HostPathOf(c.folder + "\\Docs\\read me.txt")), "text");
    EXPECT_FALSE(HostExists(platform::HostPathOf(c.folder + "\\vizarU.ru")));
    // The length 4 keeps the closing NUL, which is stored as part of the value.
    EXPECT_EQ(LanguageValue(c.folder), std::string("DLL", 4));
    EXPECT_EQ(HostExists(Lnk(true)), c.shortcuts);
    EXPECT_EQ(HostExists(Lnk(false)), c.shortcuts);
    if (c.shortcuts) EXPECT_EQ(LnkInfo(Lnk(true))["Local path"], c.folder + "\\VizarU.exe");

    const V lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Version: 3.1");
    EXPECT_EQ(lines[1], "Agreement: accepted (unattended install)");
    EXPECT_EQ(lines[2], "Target folder: " + c.folder);
    ExpectWrittenLinesMatchTheDisk(c.folder, 5);
    EXPECT_TRUE(Logged("Delete " + c.folder + "\\Mirax64.dll: not deleted (file not found)"));
    EXPECT_TRUE(Logged("Rename " + c.folder + "\\vizarU.ru to " + c.folder + "\\vizarU.dll: renamed"));
    EXPECT_TRUE(Logged("Rename " + c.folder + "\\ZentaX.ru to " + c.folder + "\\ZentaX.dll: renamed"));
    EXPECT_TRUE(Logged("Registry value HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Locales \"" + c.folder + "\\vizarU.exe\" = \"DLL\": written"));
    const std::string desktop = platform::WindowsPathOf(Lnk(true));
    // Compared with the flag and not just expected to be true, so a /NOSHORTCUTS run that logs a
    // saved shortcut fails as well.
    EXPECT_EQ(Logged("Shortcut " + desktop + ": saved"), c.shortcuts) << desktop;
    EXPECT_EQ(Logged("Shortcut " + platform::WindowsPathOf(Lnk(false)) + ": saved"), c.shortcuts);
    EXPECT_TRUE(Logged("Outcome: VIZARU installed successfully."));
    EXPECT_EQ(lines.back(), "Exit code: 0");
    // The next case uses the same root. A shortcut left here would make the /NOSHORTCUTS case fail
    // although it had created none.
    std::remove(Lnk(true).c_str());
    std::remove(Lnk(false).c_str());
  }
}

// The unattended run's log serves as the expected text, so a step that is logged in only one of
// the two modes shows up without a second list of lines to keep.
TEST_F(UnattendedTest, AnInteractiveInstallWithALogLogsTheSameStepsAsAnUnattendedOne) {
  ASSERT_EQ(Run(""), ecInstalled);
  V expected = LogLines();
  expected.pop_back();  // the exit code, which the program entry writes
  expected[1] = "Agreement: accepted";

  // The second install needs an empty root, or it would find the files of the first and its Delete
  // lines would report another result.
  FreshRoot();
  // Next, "Accept" and Next in the agreement, Yes in the shortcut dialog, OK.
  NewRun().Click("BtnDalej").Click("RadioButton1").Click("BitBtn1").Click("BitBtn1").Click("BtnOK");
  const TSetupSwitches switches = ParseSwitches(SplitCommandLine("setup.exe /LOG=C:\\install.log"));
  {
    TInstallLog log(switches.LogFile);
    RunSetup(switches, &log);
  }
  // Each scripted click must have been used up; a step left over means that a window it was meant
  // for did not appear.
  EXPECT_EQ(view_->PendingSteps(), 0u);
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(UnattendedTest, EachFailureOfTheOutcomeTableGivesItsExitCodeAndItsLogLine) {
  struct Case {
    const char* name;
    // Prepares the fault in the fresh root before the installer runs.
    std::function<void(UnattendedTest&)> fault;
    int code;
    V lines;  // lines the log must hold; $ stands for the default folder
    bool valueWritten;
  };
  const std::string readOnly = "drive_c/Program Files/Ravok/TORVANE/VizarU.dll";
  const Case cases[] = {
      {"read-only leftover",
       [&](UnattendedTest& t) {
         fs::create_directories(fs::path(At(readOnly)).parent_path());
         WriteHostFile(At(readOnly), "old");
         // Without write permission the old module cannot be deleted, so the rename that follows
         // finds its target already there. One cause thus gives both expected log lines.
         chmod(At(readOnly).c_str(), 0444);
       },
       ecLanguageFailed,
       {"Delete $\\VizarU.dll: not deleted (access denied)", "Rename $\\vizarU.ru to $\\vizarU.dll: failed (already exists)",
        "Outcome: Errors encountered during installing Russian language version. Setup failed."},
       true},
      {"folder below a file",
       [](UnattendedTest&) { WriteHostFile(At("drive_c/Program Files"), "a file"); },
       ecFolderNotCreated,
       {"Folder not created: $", "Message box \"Error\": Unable to create folder: $.  / Chose another one."},
       false},
      {"registry",
       [](UnattendedTest&) {
         // A folder in the place of the hive file cannot be opened for writing, so the registry
         // step fails while the copying before it works.
         std::remove(platform::HivePath().c_str());
         mkdir(platform::HivePath().c_str(), 0755);
       },
       ecRegistryFailed,
       {"Registry value HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Locales \"$\\vizarU.exe\" = \"DLL\": failed",
        "Outcome: Errors encountered during creating registry keys. Setup failed."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshRoot();
    c.fault(*this);
    EXPECT_EQ(Run(""), c.code);
    for (std::string line : c.lines) {
      // Replaces each $ in turn, as the Rename lines hold two of them. The loop ends because the
      // default folder's name has no $ itself.
      for (size_t at; (at = line.find('$')) != std::string::npos;) line.replace(at, 1, kDefault);
      EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_EQ(LogLines().back(), "Exit code: " + std::to_string(c.code));
    // The registry case is left out because its hive is a folder, from which no value can be read
    // back.
    if (c.code != ecRegistryFailed) EXPECT_EQ(LanguageValue(kDefault).has_value(), c.valueWritten);
    EXPECT_FALSE(HostExists(Lnk(true)));
    if (HostExists(At(readOnly))) chmod(At(readOnly).c_str(), 0644);
  }
}

TEST_F(UnattendedTest, AFullDiskStopsTheCopyAtItsEntryAndTheLogSaysWhereAndWhy) {
  int code = 0;
  {
    // The limit is 65536 bytes for a file. big.bin with its 200000 bytes runs into it, while the
    // other four entries, the largest of 3000 bytes, fit. The inner block lifts the limit before
    // the results are checked.
    const testing_support::FileSizeLimit limit(64 << 10);
    code = Run("");
  }
  EXPECT_EQ(code, ecCopyFailed);
  const V lines = LogLines();
  ExpectWrittenLinesMatchTheDisk(kDefault, 4);
  // Only the start of the line and two fixed parts are checked, since the number of bytes that got
  // through and the system's reason may vary.
  const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Not written: big.bin (", 0) == 0; });
  ASSERT_NE(failed, lines.end());
  EXPECT_NE(failed->find("write failed after "), std::string::npos) << *failed;
  EXPECT_NE(failed->find(" of 200000 bytes: "), std::string::npos) << *failed;
  EXPECT_TRUE(Logged("Outcome: Errors encountered during copying. Setup failed."));
  // The run goes on to the registry step after a failed copy, and still returns the copy's exit
  // code.
  EXPECT_EQ(LanguageValue(kDefault), std::string("DLL", 4));
}

TEST_F(UnattendedTest, ADamagedInstallerShowsNoBoxAndEndsWithItsCode) {
  // The test program itself carries no resource table.
  module_.reset();
  SetMainInstance(nullptr);
  EXPECT_EQ(Run(""), ecDamaged);
  const V lines = LogLines();
  // Exactly two lines: the run ends before it logs a version, an agreement or a target folder, and
  // the box's text goes to the log.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Message box \"", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("is damaged or incomplete."), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "Exit code: 6");
  EXPECT_FALSE(HostExists(platform::HostPathOf(kDefault)));
}

}  // namespace
