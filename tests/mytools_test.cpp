// The payload routines: the list reading rule, the name rules and extraction with the gauge.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <filesystem>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"
#include "tools/PayloadDigests.h"
#include "tools/PayloadHashAvx2.h"

// The default build of the hash, to hold the AVX2 build against.
#define XXH_INLINE_ALL
#include <xxhash.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Passes the length along with the bytes, so a NUL inside the text reaches ReadListText and the
// list-reading cases can check what it does there.
std::vector<std::string> Lines(const std::string& text) {
  TStringList list;
  ReadListText(text.data(), text.size(), list);
  return list.Lines();
}

using V = std::vector<std::string>;

}  // namespace

// CR LF, a lone CR and a lone LF each end one line, and a line end at the very end of the text
// adds no empty line. For example "a\r\r\nb" is a CR and then a CR LF, which gives "a", an empty
// line and "b". The texts with a NUL are built with an explicit length, since a plain literal
// would be cut at the NUL before the reader saw it.
TEST(ListReadingRule, SplitsLikeTheListLoader) {
  struct Case {
    std::string text;
    V lines;
  } cases[] = {
      {"", {}},
      {"1.0", {"1.0"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},          // LF then CR: the CR starts an empty line
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"  x y  \r\nX\r\nx\r\nx\r\n", {"  x y  ", "X", "x", "x"}},  // kept as they are
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},               // NUL ends the text
      {std::string("\0abc", 4), {}},
      {"a\r\r\nb", {"a", "", "b"}},
  };
  // PrintToString escapes the control characters, so a failing case can be told apart in the
  // output.
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << testing::PrintToString(c.text);
}

// Dot, backslash, space and hyphen become underscores; a slash or a hash stays, and so does the
// case of the letters.
TEST(NameRules, ResourceNameOfReplacesFourCharactersOnly) {
  struct Case {
    const char* entry;
    const char* name;
  } cases[] = {
      {"VizarU.exe", "VizarU_exe"},
      {"Docs\\Read me-1.txt", "Docs_Read_me_1_txt"},
      {"file.lst", "file_lst"},
      {"a/b#c", "a/b#c"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResourceNameOf(c.entry), c.name) << c.entry;
  // The rule is not one-to-one: these all name the same item.
  for (const char* entry : {"a-b.txt", "a b.txt", "a_b.txt", "A.B.TXT"})
    EXPECT_EQ(UpperCaseName(ResourceNameOf(entry)), "A_B_TXT") << entry;
}

// Only the last dot of the last path component starts the extension: "Setup.ru.exe" keeps
// "Setup.ru", and the dot in the folder "a.b" is not taken for one. A drive colon ends the folder
// part just as a backslash does, and a name that is all extension leaves an empty string.
TEST(NameRules, FileNameNoExt) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"Z:\\tmp\\setup.exe", "setup"},
      {"C:\\x\\Setup.ru.exe", "Setup.ru"},
      {"C:\\x\\setup", "setup"},
      {"C:setup.exe", "setup"},
      {"C:\\a.b\\plain", "plain"},
      {"C:\\Program Files\\Ravok\\TORVANE\\VizarU.exe", "VizarU"},
      {".hidden", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameNoExt(c.path), c.name) << c.path;
}

// Fixture for the copy tests. Pack builds a payload and makes it the module that InstallFiles
// reads; the other helpers look at the result through host paths or work out where to damage the
// module.
class InstallFilesTest : public EnvironmentTest {
 protected:
  // The same folder in two spellings: this one goes to the code under test, while hostFolder_ goes
  // through Host() to inspect the disk directly. They must be changed together.
  const std::string folder_ = "C:\\Program Files\\Ravok\\TORVANE";
  const std::string hostFolder_ = "drive_c/Program Files/Ravok/TORVANE";
  TGauge gauge_;

  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_TRUE(ForceDirectories(folder_));
  }
  // Packs the files and the list; entries are joined with CR LF.
  void Pack(const std::map<std::string, std::string>& files, const V& lines, bool unchecked = false) {
    // The last line given is taken as the version, not as a file, so lists here end with one
    // unless a test is about leaving it out.
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // Each call writes to a numbered payload folder of its own, so a test that packs twice does
    // not find files of its first payload in the second.
    const std::string payload = WritePayload(scratch_.Path() + "/payload" + std::to_string(++packs_), files, text);
    // Cases whose list does not match their files are packed with --unchecked, which also leaves
    // out the PAYLOAD.XXH3 item. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    ASSERT_EQ(UseModuleFrom(payload, unchecked ? V{"--unchecked"} : V{}), 0);
  }
  // Where the size of the item of that name is in the module's table: entries are in name order,
  // 32 bytes each, the size their last field of 8 bytes.
  uint64_t SizeFieldOf(const std::string& name) {
    // Reads the file as it is on disk, so Pack must have run first; the place returned holds for
    // that module only and has to be worked out again after another Pack.
    const std::string bytes = ReadHostFile(module_->HostPath());
    uint64_t table = 0;
    // The last 40 bytes of the file hold the table's offset at byte 16, low byte first, so the
    // loop starts at the highest byte and shifts down to the lowest. The cast to uint8_t keeps
    // bytes of 0x80 and above from being sign-extended over the bits already read.
    for (int i = 7; i >= 0; --i) table = table << 8 | uint8_t(bytes[bytes.size() - 40 + 16 + i]);
    size_t index = 0;
    while (module_->Items()[index].Name != name) ++index;
    // With the table at 1000 and the item third in order, the field is at 1000 + 2 * 32 + 24 =
    // 1088. The name must be in the table, in the spelling stored there, as the search above has
    // no other end.
    return table + index * 32 + 24;
  }
  // Called between installs in one test, so files of the earlier install cannot satisfy or spoil
  // the checks on the next one.
  void EmptyTarget() {
    fs::remove_all(Host(hostFolder_));
    fs::create_directories(Host(hostFolder_));
  }
  std::string Installed(const std::string& relative) { return ReadHostFile(Host(hostFolder_ + "/" + relative)); }
  bool InstalledExists(const std::string& relative) { return HostExists(Host(hostFolder_ + "/" + relative)); }
  int packs_ = 0;
};

// Seven lines make six entries, the last line being the version. The list's own entry counts on
// the gauge like any other although file.lst is gone afterwards, hence 6 with only five files
// left. An item of no bytes still has to produce its file.
TEST_F(InstallFilesTest, WritesEveryFileInOrderAndRemovesTheList) {
  const std::string big = Pattern(3 << 20);  // pieces that differ, so a piece out of place shows
  Pack({{"VizarU.exe", "exe"}, {"VIZARU.HLP", "help"}, {"Docs\\Help\\a b.txt", "nested"}, {"empty.dat", ""},
        {"big.bin", big}},
       {"VizarU.exe", "VIZARU.HLP", "Docs\\Help\\a b.txt", "empty.dat", "file.lst", "big.bin", "2.0"});
  EXPECT_TRUE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(Installed("VizarU.exe"), "exe");
  EXPECT_EQ(Installed("VIZARU.HLP"), "help");  // the entry's case is kept
  EXPECT_EQ(Installed("Docs/Help/a b.txt"), "nested");
  EXPECT_TRUE(InstalledExists("empty.dat"));
  EXPECT_EQ(Installed("empty.dat"), "");
  // Compared inside EXPECT_TRUE so that a failure does not print 3 MiB of contents twice.
  EXPECT_TRUE(Installed("big.bin") == big);
  EXPECT_FALSE(InstalledExists("file.lst"));
  EXPECT_EQ(gauge_.MaxValue(), 6);
  EXPECT_EQ(gauge_.Progress(), 6);
}

TEST_F(InstallFilesTest, TheGaugeRedrawsOnlyWhenItsPercentageChanges) {
  std::map<std::string, std::string> files;
  V lines;
  for (int i = 0; i < 10; ++i) files["f" + std::to_string(i)] = "x", lines.push_back("f" + std::to_string(i));
  lines.push_back("1.0");
  Pack(files, lines);
  std::vector<int> seen;
  // Set before the install so that the redraw for the new maximum, at 0 per cent, is caught as
  // well.
  gauge_.OnPaint = [&] { seen.push_back(gauge_.PercentDone()); };
  EXPECT_TRUE(InstallFiles(folder_, gauge_));
  // One redraw for the new maximum, then one per file in steps of 10 per cent.
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

  // 200 files: half of the increments leave the whole-number percentage as it was.
  files.clear(), lines.clear();
  for (int i = 0; i < 200; ++i) files["g" + std::to_string(i)] = "", lines.push_back("g" + std::to_string(i));
  lines.push_back("1.0");
  Pack(files, lines);
  // A new gauge, because gauge_ already has the first install's redraws in its count. With 200
  // files, progress 2 shows 1 per cent and progress 4 shows 2, so the 200 steps pass through just
  // 100 new values.
  TGauge gauge;
  EXPECT_TRUE(InstallFiles(folder_, gauge));
  EXPECT_EQ(gauge.PaintCount, 1 + 100);
}

// The separator is added only where the target lacks one. A drive root already ends in one, so the
// second install must put the file directly under drive_c.
TEST_F(InstallFilesTest, ATargetEndingInASeparatorWritesToTheSamePlace) {
  Pack({{"VizarU.exe", "exe"}}, {"VizarU.exe", "1.0"});
  EXPECT_TRUE(InstallFiles(folder_ + "\\", gauge_));
  EXPECT_EQ(Installed("VizarU.exe"), "exe");
  EXPECT_TRUE(InstallFiles("C:\\", gauge_));
  EXPECT_EQ(ReadHostFile(Host("drive_c/VizarU.exe")), "exe");
}

TEST_F(InstallFilesTest, ReplacesAnExistingLongerFileInAnyCase) {
  // Much longer than the new contents: if the old file were overwritten without being cut, "new"
  // would be followed by 9,997 old bytes.
  WriteHostFile(Host(hostFolder_ + "/vizaru.EXE"), std::string(10000, 'o'));
  Pack({{"VizarU.exe", "new"}}, {"VizarU.exe", "1.0"});
  EXPECT_TRUE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(Installed("vizaru.EXE"), "new");
  // The file on disk keeps its old spelling. The host tells case apart, so a second file made
  // beside it under the entry's spelling would show here.
  EXPECT_FALSE(InstalledExists("VizarU.exe"));
}

TEST_F(InstallFilesTest, EntriesThatShareAnItemOrAFileName) {
  // Both names turn into the item A_B_TXT, so the two files have to carry the same contents. Four
  // entries thus need one item and leave two files, yet the gauge counts all four, repeats
  // included.
  Pack({{"a-b.txt", "one"}, {"a b.txt", "one"}}, {"a-b.txt", "a b.txt", "A-B.TXT", "a-b.txt", "1.0"});
  EXPECT_TRUE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(Installed("a-b.txt"), "one");
  EXPECT_EQ(Installed("a b.txt"), "one");
  EXPECT_FALSE(InstalledExists("A-B.TXT"));  // the same file as a-b.txt on this file system
  EXPECT_EQ(gauge_.Progress(), 4);
}

// Each row makes the copy fail at a known entry. Files before it stay, the gauge stops at the
// number of entries finished, and later entries are not tried. A "blank line after the version"
// makes the blank line the version, so "1.0" becomes an entry without an item and fails with
// progress 1.
TEST_F(InstallFilesTest, FailuresLeaveWhatTheyShould) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    V lines;
    std::function<void(const std::string& folder)> before;  // host path of the target
    int progress;                // gauge afterwards
    V written, notWritten;       // relative to the target folder
    // An old file.lst is removed once the copy has started, even when it fails later. The rows
    // with false are refused as a whole or have no entries at all, and there the old list must
    // survive. In rows that put no list in the folder, true only means that none was left behind.
    bool listDeleted;
  };
  const auto readOnly = [](const std::string& folder) {
    WriteHostFile(folder + "/B.txt", "old");
    chmod((folder + "/B.txt").c_str(), 0444);
  };
  // A plain file holding the name Docs keeps the folder of the entry Docs\x.txt from being made.
  const auto fileForFolder = [](const std::string& folder) { WriteHostFile(folder + "/Docs", ""); };
  const auto listInFolder = [](const std::string& folder) { WriteHostFile(folder + "/file.lst", "old"); };
  Case cases[] = {
      {"missing item", {{"a.txt", "A"}, {"c.txt", "C"}}, {"a.txt", "b.txt", "c.txt", "1.0"}, listInFolder, 1, {"a.txt"}, {"b.txt", "c.txt"}, true},
      {"read-only file", {{"a.txt", "A"}, {"B.txt", "B"}, {"c.txt", "C"}}, {"a.txt", "B.txt", "c.txt", "1.0"}, readOnly, 1, {"a.txt"}, {"c.txt"}, true},
      {"file where a folder should be", {{"a.txt", "A"}, {"Docs\\x.txt", "X"}}, {"a.txt", "Docs\\x.txt", "1.0"}, fileForFolder, 1, {"a.txt"}, {}, true},
      {"blank line among entries", {{"a.txt", "A"}, {"c.txt", "C"}}, {"a.txt", "", "c.txt", "1.0"}, nullptr, 1, {"a.txt"}, {"c.txt"}, true},
      {"blank line after the version", {{"a.txt", "A"}}, {"a.txt", "1.0", ""}, nullptr, 1, {"a.txt"}, {"1.0"}, true},
      {"entry leaving the folder", {{"a.txt", "A"}}, {"a.txt", "..\\escaped.txt", "1.0"}, nullptr, 1, {"a.txt"}, {}, true},
      {"entry with a leading separator", {{"a.txt", "A"}}, {"a.txt", "\\rooted.txt", "1.0"}, nullptr, 1, {"a.txt"}, {}, true},
      {"entry with a drive", {{"a.txt", "A"}}, {"a.txt", "C:\\drive.txt", "1.0"}, nullptr, 1, {"a.txt"}, {}, true},
      {"empty list", {}, {}, listInFolder, 0, {}, {}, false},
      {"entry over 65,535 characters", {{"a.txt", "A"}}, {"a.txt", std::string(65536, 'n'), "1.0"}, listInFolder, 1, {"a.txt"}, {}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied before the row's own preparation runs, or the files that step places
    // would be lost. The quotes are needed for the space in "Program Files".
    ASSERT_EQ(system(("rm -rf '" + Host(hostFolder_) + "' && mkdir -p '" + Host(hostFolder_) + "'").c_str()), 0);
    if (c.before) c.before(Host(hostFolder_));
    Pack(c.files, c.lines, true);
    TGauge gauge;
    EXPECT_FALSE(InstallFiles(folder_, gauge));
    EXPECT_EQ(gauge.Progress(), c.progress);
    for (const std::string& f : c.written) EXPECT_TRUE(InstalledExists(f)) << f;
    for (const std::string& f : c.notWritten) EXPECT_FALSE(InstalledExists(f)) << f;
    EXPECT_EQ(InstalledExists("file.lst"), !c.listDeleted);
  }
  // Nothing was written outside the target folder.
  EXPECT_FALSE(HostExists(Host("drive_c/Program Files/Ravok/escaped.txt")));
  // Where the rooted entry would land if its leading separator were taken as the root of the
  // drive.
  EXPECT_FALSE(HostExists(Host("drive_c/rooted.txt")));
  EXPECT_FALSE(HostExists(Host("drive_c/drive.txt")));
  // The read-only file was left as it was.
  EXPECT_EQ(ReadHostFile(Host(hostFolder_ + "/B.txt")), "");
}

// Items are checked while they are copied, so the files before the damaged item are whole and
// those after it are not started. Damage to the list or to the digests themselves is found before
// the first file, which gives progress 0 and an empty folder.
TEST_F(InstallFilesTest, ADamagedInstallerFailsTheCopyWhereTheDamageIs) {
  const std::string big(600 << 10, 'b');  // more than one piece
  const std::map<std::string, std::string> files = {{"a.txt", "A"}, {"big.bin", big}, {"c.txt", "C"}};
  const V lines = {"a.txt", "big.bin", "c.txt", "1.0"};
  struct Case {
    const char* what;
    std::string item;  // empty: at is a place in the table
    // A function, because several places depend on the module, which is packed anew for each case;
    // it may be called only after Pack. Size - 3 of the list is the "0" in its closing "1.0\r\n",
    // and Size - 2 of the digests is the last letter of the last name, just before its line end.
    std::function<uint64_t()> at;
    int progress;
    // A damaged small item leaves its file created but empty, which is why c.txt appears here with
    // no contents.
    std::map<std::string, std::string> intact;  // files written whole
    std::string cut;                            // a file left shorter than its item
  } cases[] = {
      {"small item", "C_TXT", [] { return 0; }, 2, {{"a.txt", "A"}, {"big.bin", big}, {"c.txt", ""}}, ""},
      {"first piece of a large item", "BIG_BIN", [] { return 10; }, 1, {{"a.txt", "A"}}, "big.bin"},
      {"last byte of a large item", "BIG_BIN", [&] { return big.size() - 1; }, 1, {{"a.txt", "A"}}, "big.bin"},
      {"an item's size in the table", "", [&] { return SizeFieldOf("C_TXT"); }, 2, {{"a.txt", "A"}, {"big.bin", big}, {"c.txt", ""}}, ""},
      {"the list's version line", "FILE_LST", [&] { return module_->Find(RT_RCDATA, "FILE_LST")->Size - 3; }, 0, {}, ""},
      {"the digests' own line", "PAYLOAD.XXH3", [] { return 0; }, 0, {}, ""},
      {"an item's digest", "PAYLOAD.XXH3", [] { return 17 + 5; }, 0, {}, ""},
      {"an item's name among the digests", "PAYLOAD.XXH3", [&] { return module_->Find(RT_RCDATA, "PAYLOAD.XXH3")->Size - 2; }, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system(("rm -rf '" + Host(hostFolder_) + "' && mkdir -p '" + Host(hostFolder_) + "'").c_str()), 0);
    Pack(files, lines);
    FlipBit(c.item, c.at());
    TGauge gauge;
    EXPECT_FALSE(InstallFiles(folder_, gauge));
    // The maximum is set from the number of entries even when the list or its digests are then
    // refused, so it is 3 in all the cases while the progress differs.
    EXPECT_EQ(gauge.MaxValue(), 3);
    EXPECT_EQ(gauge.Progress(), c.progress);
    for (const auto& [name, contents] : files) {
      if (c.intact.count(name)) EXPECT_EQ(Installed(name), c.intact.at(name)) << name;
      else if (name == c.cut) EXPECT_LT(Installed(name).size(), contents.size()) << name;
      else EXPECT_FALSE(InstalledExists(name)) << name;
    }
  }

  // Extracting one item checks it too.
  Pack(files, lines);
  FlipBit("C_TXT", 0);
  EXPECT_FALSE(ExtractResFile(HInstance(), folder_ + "\\", "c_txt", "c.txt"));
  EXPECT_TRUE(ExtractResFile(HInstance(), folder_ + "\\", "a_txt", "a.txt"));

  // Without digests (an older packer's installer) the same damage goes unseen, as it always did.
  Pack(files, lines, true);
  ASSERT_EQ(module_->Find(RT_RCDATA, "PAYLOAD.XXH3"), nullptr);
  FlipBit("C_TXT", 0);
  EXPECT_TRUE(InstallFiles(folder_, gauge_));
  // The flipped bit has the value 8: "C" is 0x43, and 0x43 ^ 0x08 is 0x4B, "K".
  EXPECT_EQ(Installed("c.txt"), "K");
  EXPECT_EQ(Installed("big.bin"), big);
}

TEST_F(InstallFilesTest, TheDigestListIsTrustedOnlyWholeAndOnlyForTheItemsItNames) {
  // "z.txt" sorts after the list's own item, so its line is the last of the digests.
  const std::map<std::string, std::string> files = {{"a.txt", "A"}, {"z.txt", "Z"}};
  const V lines = {"a.txt", "z.txt", "1.0"};
  for (const char* line : {"Z_TXT", "A_TXT", "FILE_LST"}) {
    SCOPED_TRACE(std::string("a digit changed in the line of ") + line);
    EmptyTarget();
    Pack(files, lines);
    const ResourceItem* digests = module_->Find(RT_RCDATA, "PAYLOAD.XXH3");
    ASSERT_NE(digests, nullptr);
    const std::string text(reinterpret_cast<const char*>(digests->Memory), size_t(digests->Size));
    // The space before and the line end after make the search match a whole name, not part of a
    // longer one. A line is 16 hexadecimal digits, a space and the name, so the position found is
    // the end of the digest.
    const size_t name = text.find(std::string(" ") + line + "\n");
    ASSERT_NE(name, std::string::npos);
    // Another hexadecimal digit, so that the line still reads as a digest, only a wrong one.
    const size_t at = name - 16 + 3;
    Overwrite("PAYLOAD.XXH3", at, text[at] == '0' ? "1" : "0");
    TGauge gauge;
    EXPECT_FALSE(InstallFiles(folder_, gauge));
    EXPECT_EQ(gauge.Progress(), 0);
    EXPECT_TRUE(fs::is_empty(Host(hostFolder_))) << "nothing is written before the list is trusted";
  }

  // A whole list of digests that leaves an item out: that item is never written unchecked.
  EmptyTarget();
  // Must be byte for byte the list that goes into the payload, because its digest is recorded
  // below; otherwise the install would stop at the list and never get to the item left out.
  const std::string listText = "a.txt\r\nz.txt\r\n1.0\r\n";
  const std::string digestsFile = scratch_.Path() + "/digests";
  WriteHostFile(digestsFile, TPayloadDigests::ResourceText({{"A_TXT", TPayloadDigests::DigestOf("A", 1)},
                                                            {"FILE_LST", TPayloadDigests::DigestOf(listText.data(), listText.size())}}));
  // Packing unchecked keeps the packer from recording digests of its own, and --res puts the
  // incomplete list in their place.
  ASSERT_EQ(UseModuleFrom(WritePayload(scratch_.Path() + "/left-out", files, listText),
                          {"--unchecked", "--res", "PAYLOAD.XXH3=" + digestsFile}),
            0);
  ASSERT_NE(module_->Find(RT_RCDATA, "PAYLOAD.XXH3"), nullptr);
  EXPECT_FALSE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(gauge_.Progress(), 1);
  EXPECT_EQ(Installed("a.txt"), "A");
  // Either outcome is allowed, no file or an empty one; what matters is that no byte of the
  // unlisted item is written.
  EXPECT_EQ(InstalledExists("z.txt") ? Installed("z.txt") : "", "");
  EXPECT_FALSE(ExtractResFile(HInstance(), folder_ + "\\", "z_txt", "z.txt"));
  EXPECT_EQ(Installed("z.txt"), "");
}

TEST_F(InstallFilesTest, AnItemWhoseSizeIsCutToNothingFailsItsEntry) {
  Pack({{"a.txt", "A"}, {"c.txt", "C"}, {"e.txt", "E"}}, {"a.txt", "c.txt", "e.txt", "1.0"});
  // Overwrites all 8 bytes of the size field. An item of no bytes can be a good one, as empty.dat
  // shows above, so the entry has to fail because the item no longer holds what was packed.
  Overwrite("", SizeFieldOf("C_TXT"), std::string(8, '\0'));
  ASSERT_EQ(module_->Find(RT_RCDATA, "C_TXT")->Size, 0u);
  EXPECT_FALSE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(gauge_.Progress(), 1);
  EXPECT_EQ(Installed("a.txt"), "A");
  EXPECT_FALSE(InstalledExists("e.txt"));
  EXPECT_FALSE(ExtractResFile(HInstance(), folder_ + "\\", "c_txt", "c.txt"));
}

// Unlike the row with a leading separator above, the item is found here, so the failure must come
// from the form of the entry itself. The drive root is tried as well because folder and entry
// joined there could name the same file as the plain rooted.txt.
TEST_F(InstallFilesTest, AnEntryWithALeadingSeparatorFailsEvenWithItsItemAndWritesNothingAtTheRoot) {
  // Packed unchecked, the entry has an item of its own, "_ROOTED_TXT", from rooted.txt of the payload.
  Pack({{"a.txt", "A"}, {"rooted.txt", "R"}, {"c.txt", "C"}}, {"a.txt", "\\rooted.txt", "c.txt", "1.0"}, true);
  ASSERT_NE(module_->Find(RT_RCDATA, "_ROOTED_TXT"), nullptr);
  for (const char* folder : {"C:\\Program Files\\Ravok\\TORVANE", "C:\\"}) {
    SCOPED_TRACE(folder);
    EmptyTarget();
    TGauge gauge;
    EXPECT_FALSE(InstallFiles(folder, gauge));
    EXPECT_EQ(gauge.Progress(), 1);
    EXPECT_FALSE(HostExists(Host("drive_c/rooted.txt")));
    EXPECT_FALSE(InstalledExists("rooted.txt"));
    EXPECT_FALSE(InstalledExists("c.txt"));
  }
  // Extracting directly gets by the list, so the entry has to be refused here too, with either
  // kind of slash.
  for (const char* entry : {"\\rooted.txt", "/rooted.txt"})
    EXPECT_FALSE(ExtractResFile(HInstance(), folder_ + "\\", "_rooted_txt", entry)) << entry;
  EXPECT_FALSE(HostExists(Host("drive_c/rooted.txt")));
  EXPECT_FALSE(InstalledExists("rooted.txt"));
}

// The old contents must still be there after the failure: the file may not be cut to nothing
// before the write is refused.
TEST_F(InstallFilesTest, AReadOnlyFileKeepsItsContents) {
  Pack({{"a.txt", "A"}, {"B.txt", "B"}}, {"a.txt", "B.txt", "1.0"});
  WriteHostFile(Host(hostFolder_ + "/B.txt"), "old");
  chmod(Host(hostFolder_ + "/B.txt").c_str(), 0444);
  EXPECT_FALSE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(Installed("B.txt"), "old");
}

// A limit on file size stands in for the full disk: a.bin with its 4 KiB fits, and b.bin with 1
// MiB breaks off at 64 KiB.
TEST_F(InstallFilesTest, AFullDiskStopsAtThePartlyWrittenFile) {
  Pack({{"a.bin", std::string(4096, 'a')}, {"b.bin", std::string(1 << 20, 'b')}, {"c.bin", "c"}},
       {"a.bin", "b.bin", "c.bin", "1.0"});
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  // Only the soft limit is lowered, so the process can raise it again afterwards. The payload has
  // to be packed before this, as its files would hit the same limit.
  limit.rlim_cur = 64 * 1024;
  // Going over the limit raises SIGXFSZ, which would end the process by default; with the signal
  // ignored, the write returns an error instead.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  // Kept in a variable so that the limit is back in place before any check writes output.
  const bool result = InstallFiles(folder_, gauge_);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(result);
  EXPECT_EQ(gauge_.Progress(), 1);
  EXPECT_EQ(Installed("a.bin"), std::string(4096, 'a'));
  EXPECT_EQ(Installed("b.bin").size(), 64u * 1024);  // the partly written file stays
  EXPECT_FALSE(InstalledExists("c.bin"));
  EXPECT_FALSE(InstalledExists("file.lst"));
}

TEST_F(InstallFilesTest, ListsAtTheLimits) {
  // Only the version line: nothing to write, and success.
  Pack({}, {"3.1.4"});
  WriteHostFile(Host(hostFolder_ + "/FILE.LST"), "left by someone");
  EXPECT_TRUE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(gauge_.MaxValue(), 0);
  // A maximum of 0 must give 0 per cent rather than a division by zero.
  EXPECT_EQ(gauge_.PercentDone(), 0);
  EXPECT_FALSE(InstalledExists("FILE.LST"));

  // 65,535 entries, the most the counter takes: every one written, the gauge full, success. The
  // files are empty but the last, as freeing the blocks of 65,535 files is slow on some disks.
  std::map<std::string, std::string> files;
  V lines;
  // The names run from f0 to f65534, which makes 65,535 entries; the version line added afterwards
  // is not one of them.
  for (int i = 0; i < 65535; ++i) {
    lines.push_back("f" + std::to_string(i));
    files[lines.back()] = "";
  }
  files[lines.back()] = "the last";
  lines.push_back("1.0");
  Pack(files, lines);
  TGauge most;
  EXPECT_TRUE(InstallFiles(folder_, most));
  EXPECT_EQ(most.MaxValue(), 65535);
  EXPECT_EQ(most.Progress(), 65535);
  EXPECT_EQ(most.PercentDone(), 100);
  std::map<std::string, std::string> installed;
  // Collects what is really on disk, so the comparison also finds extra files and not only missing
  // ones.
  for (const auto& entry : std::filesystem::directory_iterator(Host(hostFolder_)))
    installed[entry.path().filename()] = ReadHostFile(entry.path());
  EXPECT_TRUE(installed == files);  // not printed: 65,535 names
  EXPECT_EQ(installed.size(), files.size());
  std::filesystem::remove_all(Host(hostFolder_));
  ASSERT_TRUE(ForceDirectories(folder_));

  // 65,536 entries: one more than the counter takes; nothing is written.
  lines.back() = "f65535";
  lines.push_back("1.0");
  // Only f0 gets a file, and it is the first entry, so it would appear if the copy started at all
  // before the count was refused.
  Pack({{"f0", "x"}}, lines, true);
  TGauge gauge;
  EXPECT_FALSE(InstallFiles(folder_, gauge));
  EXPECT_EQ(gauge.MaxValue(), 65536);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_FALSE(InstalledExists("f0"));
}

TEST_F(InstallFilesTest, AMissingListIsReportedByTheLoaderAndAsFalse) {
  Pack({}, {"1.0"});
  TStringList list;
  // Caught by hand instead of with EXPECT_THROW, because the message has to be checked too: it
  // gives the name as the caller wrote it.
  try {
    LoadResList("no_such_list", list);
    FAIL() << "no failure";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message, "Resource no_such_list not found");
  }
  // A setup binary whose module has no list item. The table is owned by this variable and the main
  // instance only points to it, so the instance is set back to null before the test ends and the
  // table is destroyed.
  auto bare = ResourceTable::Open(SETUP_BINARY_DIR "/setup-bare");
  SetMainInstance(bare.get());
  // Values that a new gauge would not have, so a gauge reset before the list was loaded would
  // show.
  gauge_.SetMaxValue(7);
  gauge_.SetProgress(3);
  WriteHostFile(Host(hostFolder_ + "/file.lst"), "old");
  EXPECT_FALSE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(gauge_.Progress(), 3);  // untouched
  EXPECT_TRUE(InstalledExists("file.lst"));
  SetMainInstance(nullptr);
}

// A link met on the way to an entry makes that entry fail, whether it stands for the file or for a
// folder above it, and whatever case its name is in. Entries before it are installed as usual, and
// the target of the link is neither written nor created.
TEST_F(InstallFilesTest, ALinkBelowTheFolderStopsTheCopyThereAndNothingOutsideIsTouched) {
  const std::string outside = scratch_.Path() + "/outside";
  const std::map<std::string, std::string> files = {
      {"VizarU.cnt", "cnt"}, {"VizarU.exe", "exe"}, {"vizarU.ru", "ru"}, {"Docs\\Guide.txt", "guide"}, {"TRV-16.mdf", "mdf"}};
  const V list = {"VizarU.cnt", "VizarU.exe", "vizarU.ru", "file.lst", "Docs\\Guide.txt", "TRV-16.mdf", "1.0"};
  Pack(files, list);
  struct Case {
    const char* what;
    std::string name;  // of the link in the target folder
    std::string to;
    // Also the gauge's progress after the failure, since that many entries were finished before
    // it.
    int failsAt;  // the entry that fails, counted from 0
  };
  const Case cases[] = {
      {"the executable", "VizarU.exe", outside + "/secret.txt", 1},
      {"the executable in another case", "vizaru.EXE", outside + "/secret.txt", 1},
      {"a language module", "vizarU.ru", outside + "/secret.txt", 2},
      {"the list", "file.lst", outside + "/secret.txt", 3},
      {"a sub-folder", "Docs", outside + "/dir", 4},
      {"a sub-folder in another case", "DOCS", outside + "/dir", 4},
      {"a dangling link", "trv-16.MDF", outside + "/made.mdf", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The payload is packed once, but both folders are rebuilt for each case, so that one link or
    // a changed outside file does not carry over to the next.
    fs::remove_all(Host(hostFolder_));
    fs::remove_all(outside);
    fs::create_directories(Host(hostFolder_));
    fs::create_directories(outside + "/dir");
    WriteHostFile(outside + "/secret.txt", "outside, keep me");
    ASSERT_EQ(symlink(c.to.c_str(), Host(hostFolder_ + "/" + c.name).c_str()), 0);
    TGauge gauge;
    EXPECT_FALSE(InstallFiles(folder_, gauge));
    EXPECT_EQ(gauge.Progress(), c.failsAt);
    EXPECT_EQ(ReadHostFile(outside + "/secret.txt"), "outside, keep me");
    EXPECT_TRUE(fs::is_empty(outside + "/dir"));
    // Writing through the dangling link would create this file, although nothing existed at that
    // path before.
    EXPECT_FALSE(HostExists(outside + "/made.mdf"));
    for (int i = 0; i < c.failsAt; ++i) {
      const std::string& entry = list[size_t(i)];
      // The list is packed as an item but is not in the files map, so looking it up there would
      // throw.
      if (entry != "file.lst") {
        std::string host = entry;
        std::replace(host.begin(), host.end(), '\\', '/');
        EXPECT_EQ(Installed(host), files.at(entry)) << entry;
      }
    }
    // Last in the list, so no case gets as far as installing it, whichever entry fails.
    EXPECT_FALSE(InstalledExists("TRV-16.mdf"));
  }
}

TEST_F(InstallFilesTest, AnEntryEndingInASeparatorFailsThere) {
  Pack({{"a.txt", "A"}, {"c.txt", "C"}}, {"a.txt", "Docs\\", "c.txt", "1.0"}, true);
  EXPECT_FALSE(InstallFiles(folder_, gauge_));
  EXPECT_EQ(gauge_.Progress(), 1);
  EXPECT_EQ(Installed("a.txt"), "A");
  // A folder named Docs may have been made by then; what must not exist is a file under the name
  // without its separator.
  EXPECT_FALSE(fs::is_regular_file(Host(hostFolder_ + "/Docs")));
  EXPECT_FALSE(InstalledExists("c.txt"));
}

TEST_F(InstallFilesTest, NamesInTheCodePageAreWrittenUnderTheirUtf8Names) {
  Pack({{"a.txt", "summer"}}, {"a.txt", "1.0"});
  WriteHostFile(Host(hostFolder_ + "/ÿ.dat"), "older and longer");
  // "Café\Été.txt", and "Ÿ.dat", which is the "ÿ.dat" already there.
  for (const char* entry : {"Caf\xE9\\\xC9t\xE9.txt", "\x9F.dat"})
    EXPECT_TRUE(ExtractResFile(HInstance(), folder_ + "\\", "a_txt", entry)) << entry;
  EXPECT_EQ(Installed("Café/Été.txt"), "summer");
  EXPECT_EQ(Installed("ÿ.dat"), "summer");
  EXPECT_FALSE(InstalledExists("Ÿ.dat"));
}

// Folders are created when the entry itself contains a folder, and then the missing target is made
// along with it. A plain entry for a missing target fails and leaves nothing behind, so callers
// must create the target first, as SetUp does.
TEST_F(InstallFilesTest, AMissingTargetFolderIsMadeOnlyForAnEntryWithFoldersOfItsOwn) {
  Pack({{"a.txt", "A"}}, {"a.txt", "1.0"});
  EXPECT_FALSE(ExtractResFile(HInstance(), "C:\\New\\", "a_txt", "a.txt"));
  EXPECT_FALSE(HostExists(Host("drive_c/New")));
  EXPECT_TRUE(ExtractResFile(HInstance(), "C:\\New\\", "a_txt", "Docs\\a.txt"));
  EXPECT_EQ(ReadHostFile(Host("drive_c/New/Docs/a.txt")), "A");
}

TEST(GetSystemDirTest, GivesTheSystemFolderOrNothing) {
  EXPECT_EQ(GetSystemDir(), "C:\\windows\\system32");
}

TEST(PayloadHashTest, TheAvx2BuildGivesTheDigestsOfTheDefaultBuild) {
  // A packer on a machine with AVX2 records what an installer on one without it must compute.
  if (!payload_hash_avx2::Usable()) GTEST_SKIP() << "this processor has no AVX2";
  std::string bytes(3 << 20, '\0');
  // A fixed seed gives the same bytes in every run, so a failure can be repeated. Unsigned
  // arithmetic wraps as the generator needs, and the top 8 bits are taken because the low bits of
  // such a sequence repeat after short periods.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (char& c : bytes) c = char((seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 56);
  // Each length where the hash changes its way of working (16, 128, 240 bytes, a stripe, a block).
  for (size_t size : {size_t(0), size_t(1), size_t(3), size_t(16), size_t(17), size_t(128), size_t(129), size_t(240),
                      size_t(241), size_t(1024), size_t(1025), size_t(65536), size_t(1) << 20, bytes.size() - 7}) {
    // Shorter inputs are the default build's alone; the digest of any size is XXH3's.
    if (size >= payload_hash_avx2::kShortest)
      EXPECT_EQ(payload_hash_avx2::Whole(bytes.data(), size), XXH3_64bits(bytes.data(), size)) << size;
    EXPECT_EQ(TPayloadDigests::DigestOf(bytes.data(), size), XXH3_64bits(bytes.data(), size)) << size;
  }
  // In pieces, as large items are checked.
  for (size_t piece : {size_t(1000), size_t(4096), size_t(256) << 10}) {
    XXH3_state_t state;
    payload_hash_avx2::Reset(&state);
    for (size_t done = 0; done < bytes.size(); done += piece)
      payload_hash_avx2::Update(&state, bytes.data() + done, std::min(piece, bytes.size() - done));
    EXPECT_EQ(payload_hash_avx2::Digest(&state), XXH3_64bits(bytes.data(), bytes.size())) << piece;
  }
}
