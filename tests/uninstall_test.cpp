// The uninstall program's work on hand-made installs in a temporary environment: the record's text,
// what is removed and what stays for each state of the install, the exit codes, and runs of the
// real program with /S.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"
#include "uninstall/UninstallLog.h"
#include "tools/UninstallRecord.h"
#include "uninstall/Uninstaller.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The header has to match to the character: the rows below with another number, or with a blank
// before the line end, are refused.
const std::string Header = "_setup uninstall record 1\r\n";

TEST(UninstallRecordTest, ReadsOurRecordsAndRefusesEverythingElse) {
  // Serves in both directions: the parser must produce exactly this record from the readable rows,
  // and the serializer must turn it back into the text of the first row.
  const TUninstallRecord full{"Vizar 1.0", "C:\\Program Files\\Vizar",
                              {"C:\\Program Files\\Vizar\\a.exe", "C:\\Program Files\\Vizar\\sub\\b.dll"},
                              {{"SOFTWARE\\Borland\\Locales", "C:\\Program Files\\Vizar\\a.exe"}},
                              {"C:\\users\\u\\Desktop\\Vizar.lnk"},
                              {"C:\\Program Files", "C:\\Program Files\\Vizar"}};
  struct Case {
    const char* what;
    std::string text;
    TRecordStatus status;
  } cases[] = {
      {"whole, CR LF", Header + "key\tVizar 1.0\r\nfolder\tC:\\Program Files\\Vizar\r\n"
                                "file\tC:\\Program Files\\Vizar\\a.exe\r\nfile\tC:\\Program Files\\Vizar\\sub\\b.dll\r\n"
                                "value\tSOFTWARE\\Borland\\Locales\tC:\\Program Files\\Vizar\\a.exe\r\n"
                                "shortcut\tC:\\users\\u\\Desktop\\Vizar.lnk\r\n"
                                "dir\tC:\\Program Files\r\ndir\tC:\\Program Files\\Vizar\r\n",
       TRecordStatus::Read},
      {"LF alone, unknown tags, no last line end",
       "_setup uninstall record 1\nkey\tVizar 1.0\nsize\t12\t34\nfolder\tC:\\Program Files\\Vizar\n\n"
       "file\tC:\\Program Files\\Vizar\\a.exe\nfile\tC:\\Program Files\\Vizar\\sub\\b.dll\n"
       "value\tSOFTWARE\\Borland\\Locales\tC:\\Program Files\\Vizar\\a.exe\ndir\tC:\\Program Files\n"
       "shortcut\tC:\\users\\u\\Desktop\\Vizar.lnk\ndir\tC:\\Program Files\\Vizar",
       TRecordStatus::Read},
      {"empty", "", TRecordStatus::NotOurs},
      {"another header", "_setup uninstall record 2\r\nkey\tk\r\nfolder\tC:\\f\r\n", TRecordStatus::NotOurs},
      {"header with a blank", "_setup uninstall record 1 \r\nkey\tk\r\nfolder\tC:\\f\r\n", TRecordStatus::NotOurs},
      {"no key", Header + "folder\tC:\\f\r\n", TRecordStatus::NotOurs},
      {"no folder", Header + "key\tk\r\n", TRecordStatus::NotOurs},
      {"two keys", Header + "key\tk\r\nkey\tl\r\nfolder\tC:\\f\r\n", TRecordStatus::NotOurs},
      {"key leading elsewhere", Header + "key\t..\\..\\Run\r\nfolder\tC:\\f\r\n", TRecordStatus::NotOurs},
      {"file with two paths", Header + "key\tk\r\nfolder\tC:\\f\r\nfile\tC:\\f\\a\tC:\\f\\b\r\n", TRecordStatus::NotOurs},
      {"empty file", Header + "key\tk\r\nfolder\tC:\\f\r\nfile\t\r\n", TRecordStatus::NotOurs},
      {"value without name field", Header + "key\tk\r\nfolder\tC:\\f\r\nvalue\tSoftware\\X\r\n", TRecordStatus::NotOurs},
      {"empty dir", Header + "key\tk\r\nfolder\tC:\\f\r\ndir\t\r\n", TRecordStatus::NotOurs},
      {"dir with two paths", Header + "key\tk\r\nfolder\tC:\\f\r\ndir\tC:\\f\tC:\\g\r\n", TRecordStatus::NotOurs},
  };
  // The second row shows what the parser puts up with: LF alone, an unknown tag such as size, an
  // empty line, dir and shortcut lines in mixed order, and no line end after the last line. A
  // known tag with too few, too many or empty fields makes it refuse the whole text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUninstallRecord record;
    EXPECT_EQ(ParseUninstallRecord(c.text, record), c.status);
    if (c.status == TRecordStatus::Read) EXPECT_EQ(record, full);
    else EXPECT_EQ(record, TUninstallRecord{});
  }

  // The record of an older install, which names no folders, reads as before.
  TUninstallRecord older = full;
  older.Folders.clear();
  TUninstallRecord record;
  // The dir lines are the last ones in the first row, so cutting the text at the first of them
  // removes all folders and nothing else.
  const std::string olderText = cases[0].text.substr(0, cases[0].text.find("dir\t"));
  EXPECT_EQ(ParseUninstallRecord(olderText, record), TRecordStatus::Read);
  EXPECT_EQ(record, older);

  std::string text;
  ASSERT_TRUE(SerializeUninstallRecord(full, text));
  // The first row must therefore keep the serializer's own order and line ends: key, folder, file,
  // value, shortcut, dir, each closed by CR LF. A change to the written format has to be made in
  // that row too.
  EXPECT_EQ(text, cases[0].text);
  // Five copies of the good record, each spoiled in one way by the switch. The counter is static
  // so that it survives from one pass of the loop to the next, and since it is raised before the
  // trace is set, the trace shows 1 for case 0.
  for (TUninstallRecord bad : {full, full, full, full, full}) {
    static int n = 0;
    switch (n++) {
      // A tab separates fields, so a path that holds one would be read back as two fields, which
      // the parser refuses.
      case 0: bad.Files[1] += "\tx"; break;
      // A line end inside a path would cut the line short and start another.
      case 1: bad.Shortcuts[0] += "\r\n"; break;
      // The key names a single registry key below the Uninstall key. A backslash would make it
      // lead to a different one, just as the parser refuses "..\..\Run".
      case 2: bad.Key = "A\\B"; break;
      case 3: bad.Values[0].Key.clear(); break;
      case 4: bad.Folders[1].clear(); break;
    }
    SCOPED_TRACE(n);
    text = "unchanged";
    EXPECT_FALSE(SerializeUninstallRecord(bad, text));
    // A refusal must leave the caller's text as it was, with no half-written record in it.
    EXPECT_EQ(text, "unchanged");
  }
}

const std::string Folder = "C:\\Program Files\\Vizar";
// The same folder as Folder, written as a host path below the root; the two have to be changed
// together.
const std::string FolderHost = "drive_c/Program Files/Vizar";
const std::string Locales = "SOFTWARE\\Borland\\Locales";
// The last part is the key stored in the record, "Vizar 1.0", by which the uninstaller finds this
// registry key.
const std::string UninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vizar 1.0";

// Builds an install by hand in the emulated environment. A test changes files or record_ as its
// case needs, calls WriteRecord to put the record on disk, then calls Run and looks at the disk,
// the registry and what the prompts were told.
class UninstallTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    Arrange();
  }

  // Another case of a table: the emulated environment emptied and the install made again.
  void Fresh() {
    std::error_code ignored;
    // Some cases leave files read-only. The owner's rights are given back to everything first, so
    // that the removal below is not stopped by permissions; errors on the way are ignored.
    for (auto it = fs::recursive_directory_iterator(root_.Path(), ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // Removes what is in the root but not the root folder itself, whose path remains in use.
    for (const auto& entry : fs::directory_iterator(root_.Path())) fs::remove_all(entry.path());
    // The log lies beside the root, not in it, so emptying the root does not reach it.
    fs::remove(scratch_.Path() + "/uninstall.log", ignored);
    // The base set-up has to come before Arrange, which needs the emulated folders and the
    // registry to be there.
    EnvironmentTest::SetUp();
    Arrange();
  }

  void Arrange() {
    for (const char* file : {"VizarU.exe", "VizarU.DLL", "data\\help.txt", "data\\img\\logo.bmp"})
      Put(std::string(file), std::string("bytes of ") + file);
    // The program is not among the record's files, yet it has to go with a complete uninstall and
    // stay when something could not be removed.
    Put("uninstall.exe", "the program");
    for (const char* link : {"drive_c/users/u/Desktop/Vizar.lnk", "drive_c/users/u/Start Menu/Programs/Vizar.lnk"}) {
      fs::create_directories(fs::path(Host(link)).parent_path());
      WriteHostFile(Host(link), "link");
    }
    // The record is only filled in memory here. Tests can still add files, shortcuts or folders to
    // it before WriteRecord, and tests of a missing record simply never write it.
    record_ = {"Vizar 1.0", Folder,
               {Folder + "\\VizarU.exe", Folder + "\\data\\help.txt", Folder + "\\data\\img\\logo.bmp",
                Folder + "\\VizarU.DLL"},
               {{Locales, Folder + "\\vizarU.exe"}},
               {"C:\\users\\u\\Desktop\\Vizar.lnk", "C:\\users\\u\\Start Menu\\Programs\\Vizar.lnk"}};
    Value(Locales, Folder + "\\vizarU.exe", "DLL");
    Value(Locales, "C:\\Other\\other.exe", "DLL");  // another program's value under the same key
    Value(UninstallKey, "DisplayName", "Vizar 1.0");
    Value(UninstallKey, "UninstallString", "\"" + Folder + "\\uninstall.exe\"");
  }

  void Put(const std::string& entry, const std::string& bytes) {
    // Entries are given with backslashes, as in an installer, and turned into host paths:
    // data\img\logo.bmp becomes data/img/logo.bmp, with its folders created on the way.
    std::string relative = entry;
    for (char& c : relative)
      if (c == '\\') c = '/';
    const std::string host = Host(FolderHost + "/" + relative);
    fs::create_directories(fs::path(host).parent_path());
    WriteHostFile(host, bytes);
  }

  void Value(const std::string& key, const std::string& name, const std::string& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &handle), ERROR_SUCCESS);
    // The size counts the closing NUL, as the registry expects for REG_SZ.
    ASSERT_EQ(RegSetValueExA(handle, name, REG_SZ, text.c_str(), uint32_t(text.size() + 1)), ERROR_SUCCESS);
    RegCloseKey(handle);
  }

  // False both when the value is missing and when its whole key is; KeyExists tells the two apart.
  bool HasValue(const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    const bool found = RegQueryValueExA(handle, name, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return found;
  }

  bool KeyExists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
  }

  // Has to be called after the last change to record_, since later changes do not reach the disk.
  // A record that the serializer refuses ends this helper with a failure and writes no file.
  void WriteRecord() {
    std::string text;
    ASSERT_TRUE(SerializeUninstallRecord(record_, text));
    Put("uninstall.dat", text);
  }

  // Every file and folder below the root (with the contents of files), the hive included.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root_.Path())) {
      const std::string relative = fs::relative(entry.path(), root_.Path()).string();
      // Lock files are left out, so that one that appears when the registry is opened does not
      // count as a change to the install.
      if (relative.ends_with(".lock")) continue;
      // Folders are entered with a marker in place of contents, so an empty folder that appears or
      // vanishes changes the snapshot too.
      all[relative] = entry.is_directory() ? "<folder>" : ReadHostFile(entry.path().string());
    }
    return all;
  }

  int Run(bool silent, bool answer = true) {
    // The counts start at zero for each run, so the tests can check how often a single run asked
    // or told the user something.
    confirmed_ = told_ = 0;
    TUninstallPrompts prompts;
    prompts.Confirm = [&](const std::string& text) {
      ++confirmed_;
      question_ = text;
      return answer;
    };
    prompts.Tell = [&](const std::string& text, bool) {
      ++told_;
      message_ = text;
    };
    TUninstallLog log(scratch_.Path() + "/uninstall.log");
    // Only the program's path is passed. The uninstaller has to find uninstall.dat beside it,
    // which is where WriteRecord puts it.
    return Uninstall(Folder + "\\uninstall.exe", silent, prompts, &log);
  }

  TUninstallRecord record_;
  int confirmed_ = 0, told_ = 0;
  std::string question_, message_;
};

// A file that is already gone counts as removed, while one that cannot or must not be removed
// gives ueFilesKept. In that case the record, the program and the registry key stay, so that the
// uninstall can be repeated, but everything else that can go is still removed.
TEST_F(UninstallTest, RemovesWhatTheRecordNamesAndKeepsWhatItDoesNot) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool silent;
    int code;
    std::vector<std::string> left;  // host paths below the folder that must stay (the rest is gone)
    bool recordKept;                // record, key and program stay for another try
  } cases[] = {
      {"everything present", []  {}, false, ueRemoved, {}, false},
      {"silent", []  {}, true, ueRemoved, {}, false},
      {"a file already gone", [this] { fs::remove(Host(FolderHost + "/data/help.txt")); },
       false, ueRemoved, {}, false},
      {"the user's own file keeps its folders",
       [this] { Put("data\\img\\mine.bmp", "the user's"); }, false, ueRemoved,
       {"", "/data", "/data/img", "/data/img/mine.bmp"}, false},
      {"a read-only file",
       [this] { chmod(Host(FolderHost + "/data/help.txt").c_str(), 0444); }, false, ueFilesKept,
       {"", "/data", "/data/help.txt", "/uninstall.dat", "/uninstall.exe"}, true},
      {"a file outside the folder",
       [this] {
         WriteHostFile(Host("drive_c/outside.txt"), "not the install's");
         // The path begins with the target folder but leads out of it: the two ".." steps climb
         // from Vizar to C:\, so it means C:\outside.txt. Comparing the beginnings of the paths
         // alone would accept it.
         record_.Files.push_back("C:\\Program Files\\Vizar\\..\\..\\outside.txt");
       },
       true, ueFilesKept, {"", "/uninstall.dat", "/uninstall.exe"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    c.arrange();
    // The record is written after the arrangement because a case may add to record_.
    WriteRecord();
    EXPECT_EQ(Run(c.silent), c.code) << message_;
    // A silent run neither asks nor tells; any other run here asks once before the work and
    // reports once after it.
    EXPECT_EQ(confirmed_, c.silent ? 0 : 1);
    EXPECT_EQ(told_, c.silent ? 0 : 1);
    if (!c.silent) {
      EXPECT_NE(question_.find("Vizar 1.0"), std::string::npos) << question_;
    }

    std::vector<std::string> left;
    if (fs::exists(Host(FolderHost))) {
      // The empty string stands for the install folder itself, and all other entries are the part
      // of the path after it, such as "/data/help.txt".
      left.push_back("");
      for (const auto& entry : fs::recursive_directory_iterator(Host(FolderHost)))
        left.push_back(entry.path().string().substr(Host(FolderHost).size()));
    }
    // The directory iterator gives no fixed order, so the list is sorted; the lists in the table
    // therefore have to be in sorted order as well.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
    EXPECT_FALSE(HostExists(Host("drive_c/users/u/Desktop/Vizar.lnk")));
    EXPECT_FALSE(HostExists(Host("drive_c/users/u/Start Menu/Programs/Vizar.lnk")));
    EXPECT_TRUE(HostExists(Host("drive_c/users/u/Desktop")));  // a shell folder is not the install's
    // The value and the shortcuts go in all rows, also in those that end with ueFilesKept: a kept
    // file does not hold back the other steps.
    EXPECT_FALSE(HasValue(Locales, Folder + "\\vizarU.exe"));
    EXPECT_TRUE(HasValue(Locales, "C:\\Other\\other.exe"));
    // The key goes only with a complete uninstall. As long as the record is kept, the key has to
    // stay, since it holds the command that starts the program again.
    EXPECT_EQ(KeyExists(UninstallKey), c.recordKept);
    if (c.code != ueRemoved) {
      EXPECT_NE(message_.find("could not be removed"), std::string::npos) << message_;
    }
    if (HostExists(Host("drive_c/outside.txt"))) {
      EXPECT_EQ(ReadHostFile(Host("drive_c/outside.txt")), "not the install's");
    }
  }
}

// The folders the install made where there were none (dir lines): each goes once empty, the deepest
// first and the target folder's parent only after the program; a folder the record does not name,
// one that holds anything, and one outside the install's places stay.
TEST_F(UninstallTest, FoldersTheInstallMadeGoOnceEmptyAndNoOther) {
  const std::string group = "C:\\users\\u\\Start Menu\\Programs\\Ravok";
  const std::string groupHost = "drive_c/users/u/Start Menu/Programs/Ravok";
  // The parent of the target folder. It may go only if the record has a dir line for it and
  // nothing is left in it.
  const std::string above = "drive_c/Program Files";
  // The target folder goes once it is empty even when no dir line names it, as the older record
  // shows; its parent and the shortcut group need a line of their own. A line that names a place
  // outside the install stops the clean-up short, so the program and the record stay behind.
  struct Case {
    const char* what;
    std::vector<std::string> made;  // the record's dir lines
    std::function<void()> arrange;
    int code;
    std::vector<std::string> gone, kept;  // host paths below the root
  } cases[] = {
      {"the target folder's chain and the group", {"C:\\Program Files", Folder, group}, [] {}, ueRemoved,
       {FolderHost, above, groupHost}, {"drive_c/users/u/Start Menu/Programs", "drive_c/users/u/Desktop"}},
      {"an older record, which names none", {}, [] {}, ueRemoved, {FolderHost}, {above, groupHost}},
      {"only the group was made", {group}, [] {}, ueRemoved, {FolderHost, groupHost}, {above}},
      {"the user's file above the target folder",
       {"C:\\Program Files", Folder, group}, [&] { WriteHostFile(Host(above + "/notes.txt"), "mine"); }, ueRemoved,
       {FolderHost, groupHost}, {above + "/notes.txt"}},
      {"the user's shortcut in the group",
       {"C:\\Program Files", Folder, group}, [&] { WriteHostFile(Host(groupHost + "/Other.lnk"), "link"); }, ueRemoved,
       {FolderHost, above}, {groupHost + "/Other.lnk"}},
      {"another letter case and a trailing separator",
       {"c:\\PROGRAM FILES\\", "C:\\Users\\U\\Start Menu\\Programs\\ravok"}, [] {}, ueRemoved,
       {FolderHost, above, groupHost}, {}},
      {"a folder outside the install's places",
       {"C:\\Program Files", "C:\\windows\\empty"}, [&] { fs::create_directories(Host("drive_c/windows/empty")); },
       ueFilesKept, {}, {"drive_c/windows/empty", FolderHost + "/uninstall.dat", FolderHost + "/uninstall.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // Moves the second shortcut from the Programs folder into a group folder of its own, on disk
    // here and in the record just below, so that the group can become empty during the uninstall.
    fs::remove(Host("drive_c/users/u/Start Menu/Programs/Vizar.lnk"));
    fs::create_directories(Host(groupHost));
    WriteHostFile(Host(groupHost + "/Vizar.lnk"), "link");
    record_.Shortcuts[1] = group + "\\Vizar.lnk";
    record_.Folders = c.made;
    // Comes after the group folder is made, as one case puts the user's own shortcut into it.
    c.arrange();
    WriteRecord();
    EXPECT_EQ(Run(true), c.code) << message_;
    for (const std::string& path : c.gone) EXPECT_FALSE(HostExists(Host(path))) << path;
    for (const std::string& path : c.kept) EXPECT_TRUE(HostExists(Host(path))) << path;
    EXPECT_FALSE(HostExists(Host(groupHost + "/Vizar.lnk")));
    EXPECT_TRUE(HostExists(Host("drive_c/windows")));
  }
}

TEST_F(UninstallTest, AfterARemovedFileIsFreedTheSecondRunFinishes) {
  // Both runs use this one record. By the second run most of its files are gone already, which
  // must not count as a failure.
  WriteRecord();
  chmod(Host(FolderHost + "/VizarU.DLL").c_str(), 0444);
  EXPECT_EQ(Run(true), ueFilesKept);
  EXPECT_TRUE(KeyExists(UninstallKey));
  // With the file writable again, the second run can remove it, then the record, the program and
  // the key that the first run had to keep.
  chmod(Host(FolderHost + "/VizarU.DLL").c_str(), 0644);
  EXPECT_EQ(Run(true), ueRemoved);
  EXPECT_FALSE(HostExists(Host(FolderHost)));
  EXPECT_FALSE(KeyExists(UninstallKey));
  // The Locales key still holds the other program's value, so only the install's own value may be
  // taken out of it.
  EXPECT_TRUE(KeyExists(Locales));
}

// The snapshot covers the registry as well as the disk. Even when the user has deleted the whole
// folder by hand, the leftover shortcuts and registry entries stay, because without a record
// nothing says that they belong to the install.
TEST_F(UninstallTest, WithoutAnUsableRecordOrAnswerNothingIsTouched) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool answer;
    int code;
    // Part of the message the user must see; null for the declined case, where the question was
    // put and no message is checked.
    const char* says;
  } cases[] = {
      {"declined", [this] { WriteRecord(); }, false, ueNotRun, nullptr},
      {"record missing", []  {}, true, ueNothingToDo, "nothing to uninstall"},
      {"folder deleted by the user", [this] { fs::remove_all(Host(FolderHost)); }, true,
       ueNothingToDo, "nothing to uninstall"},
      {"not our record", [this] { Put("uninstall.dat", "[Setup]\r\nkey=Vizar\r\n"); }, true,
       ueNotOurs, "not an uninstall record"},
      {"a record that is a folder", [this] { fs::create_directories(Host(FolderHost + "/uninstall.dat")); },
       true, ueNotOurs, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    c.arrange();
    // Taken after the arrangement, so that only changes made by the uninstaller itself count.
    const auto before = Snapshot();
    EXPECT_EQ(Run(false, c.answer), c.code);
    EXPECT_EQ(Snapshot(), before);
    if (c.says) {
      EXPECT_EQ(told_, 1);
      EXPECT_NE(message_.find(c.says), std::string::npos) << message_;
      // The record is checked before the question: a user is not asked to confirm an uninstall
      // that cannot be done.
      EXPECT_EQ(confirmed_, 0);
    }
  }
}

TEST_F(UninstallTest, UninstallingTwiceEndsCleanly) {
  WriteRecord();
  EXPECT_EQ(Run(true), ueRemoved);
  EXPECT_FALSE(HostExists(Host(FolderHost)));
  // A copy of the program run from the empty place again finds nothing to do.
  Put("uninstall.exe", "the program");
  // The log lies outside the root, so writing it does not disturb the comparison of the two
  // snapshots.
  const auto before = Snapshot();
  EXPECT_EQ(Run(false), ueNothingToDo);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_NE(message_.find("nothing to uninstall"), std::string::npos) << message_;
  const std::string log = ReadHostFile(scratch_.Path() + "/uninstall.log");
  EXPECT_NE(log.find("nothing to uninstall"), std::string::npos) << log;
}

TEST(UninstallSwitchesTest, SwitchesInAnyCase) {
  const auto parse = [](std::vector<std::string> texts) {
    std::vector<TCommandArgument> arguments;
    // The argument type has two text members; both get the same text here, as for an argument
    // without quotes.
    for (const std::string& text : texts) arguments.push_back({text, text});
    return ParseUninstallSwitches(arguments);
  };
  // The switch is found in any letter case, but the file name after it has to keep its own.
  TUninstallSwitches s = parse({"/s", "/Log=C:\\Temp\\U.log", "extra"});
  EXPECT_TRUE(s.Silent);
  EXPECT_FALSE(s.Help);
  EXPECT_EQ(s.LogFile, "C:\\Temp\\U.log");
  EXPECT_EQ(s.Ignored, std::vector<std::string>{"extra"});
  EXPECT_TRUE(parse({"/HELP"}).Help);
  EXPECT_TRUE(parse({"/?"}).Help);
  // Only the whole switch counts: /SILENT begins with /S and is still not taken for it.
  EXPECT_FALSE(parse({"/SILENT"}).Silent);
  EXPECT_EQ(parse({"/LOG="}).LogFile, "");
}

}  // namespace

namespace {

// Runs the real program (a copy at host path) with the arguments and DISPLAY as given; its exit status.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const char* display) {
  // The variables are changed in the child only, after the fork, so the test process keeps its own
  // DISPLAY for the tests that follow.
  const pid_t child = fork();
  if (child == 0) {
    if (display) setenv("DISPLAY", display, 1);
    else unsetenv("DISPLAY");
    // Cleared in each run, whatever display was passed, so that a Wayland session on the test
    // machine cannot provide the box that the test wants to be impossible.
    unsetenv("WAYLAND_DISPLAY");
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit ends the child at once, without running the exit handlers
    // it inherited from the test process, and 127 reaches the caller as the exit status.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status; -1 cannot be mistaken for one, as those run from
  // 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UninstallTest, TheProgramRemovesTheInstallAndItselfWithS) {
  WriteRecord();
  const std::string program = Host(FolderHost + "/uninstall.exe");
  // Replaces the text file that Arrange put there with the real program, which then finds the
  // record beside it.
  fs::copy_file(SETUP_BINARY_DIR "/setup-uninstall", program, fs::copy_options::overwrite_existing);
  // The owner's rights include the right to execute, which execv needs.
  fs::permissions(program, fs::perms::owner_all);

  // Without /S the confirmation needs a box; with no display there is none, and nothing goes.
  const auto before = Snapshot();
  EXPECT_EQ(RunProgram(program, {}, nullptr), ueNotRun);
  EXPECT_EQ(Snapshot(), before);

  const std::string log = scratch_.Path() + "/program.log";
  // Z: leads to the host's root folder, so the log is written to the scratch folder by its host
  // path. It has to lie outside the install, which is gone when the program ends.
  EXPECT_EQ(RunProgram(program, {"/s", "/LOG=Z:" + log}, nullptr), ueRemoved);
  // The whole folder is gone, including the program file that was running while it did the work.
  EXPECT_FALSE(HostExists(Host(FolderHost)));
  EXPECT_FALSE(KeyExists(UninstallKey));
  EXPECT_FALSE(HasValue(Locales, Folder + "\\vizarU.exe"));
  const std::string text = ReadHostFile(log);
  // It opens with the time it started and the program.
  EXPECT_TRUE(std::regex_search(text, std::regex("^Started: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\r\n"
                                                 "Uninstall program: [^\r\n]*\\\\uninstall\\.exe\r\n")))
      << text;
  EXPECT_NE(text.find("Program removed: "), std::string::npos) << text;
  EXPECT_NE(text.find("Exit code: 0\r\n"), std::string::npos) << text;
}

}  // namespace
