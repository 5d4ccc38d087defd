// The packer and the resource table it writes: refusals, listing, replacement of a payload,
// byte-identical output, and the reader's checks of a damaged table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"
#include "tools/PayloadDigests.h"

using namespace testing_support;

class PackerTest : public ::testing::Test {
 protected:
  std::string Payload(const std::map<std::string, std::string>& files, const std::string& list) {
    return WritePayload(dir_.Path() + "/p" + std::to_string(++n_), files, list);
  }
  int Pack(const std::string& payload, const std::string& out, std::vector<std::string> extra = {},
           std::string* errors = nullptr) {
    std::vector<std::string> args = {"--base", SETUP_BINARY_DIR "/setup-bare", "--payload", payload, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPacker(args, errors);
  }
  std::string Out(const std::string& name) { return dir_.Path() + "/" + name; }
  // The names in the folder that begin with the output's name: the output and any temporary file.
  std::vector<std::string> FilesBeside(const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      if (entry.path().filename().string().rfind(name, 0) == 0) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  TempFolder dir_;
  int n_ = 0;
};

TEST_F(PackerTest, RefusesBadPayloadsWithAMessageAndNoOutput) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string list;
    const char* message;  // a part of the message
  } cases[] = {
      {"missing file", {{"a.txt", "A"}}, "a.txt\r\nb.txt\r\n1.0\r\n", "entry 2 \"b.txt\": the file"},
      {"drive", {}, "C:\\a.txt\r\n1.0\r\n", "entry 1 \"C:\\a.txt\" names a drive"},
      {"colon", {}, "a:b\r\n1.0\r\n", "names a drive or holds \":\""},
      {"number sign", {{"#12", "x"}}, "#12\r\n1.0\r\n", "begins with \"#\""},
      {"leading separator", {}, "\\a.txt\r\n1.0\r\n", "begins with \"\\\""},
      {"parent component", {}, "sub\\..\\..\\a.txt\r\n1.0\r\n", "has a \"..\" component"},
      {"colliding items", {{"a-b.txt", "one"}, {"a b.txt", "two"}}, "a-b.txt\r\na b.txt\r\n1.0\r\n",
       "item name A_B_TXT is also that of \"a-b.txt\""},
      {"own resource", {{"TForm2", "x"}}, "TForm2\r\n1.0\r\n", "TFORM2 is one of the program's own resources"},
      {"empty list", {}, "", "file.lst is empty"},
      {"long entry", {}, std::string(65536, 'n') + "\r\n1.0\r\n", "longer than 65,535 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors;
    const std::string out = Out("refused.exe");
    EXPECT_EQ(Pack(Payload(c.files, c.list), out, {}, &errors), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(FilesBeside("refused.exe"), std::vector<std::string>{});
  }
}

TEST_F(PackerTest, RefusesMoreThan65535Entries) {
  std::string list;
  for (int i = 0; i < 65536; ++i) list += "f\r\n";
  std::string errors;
  EXPECT_EQ(Pack(Payload({{"f", "x"}}, list + "1.0\r\n"), Out("big.exe"), {}, &errors), 1);
  EXPECT_NE(errors.find("65536 entries"), std::string::npos) << errors;
  EXPECT_EQ(Pack(Payload({{"f", "x"}}, list), Out("big.exe")), 0);  // 65,535 entries and the version
}

TEST_F(PackerTest, ListsTheTableAndAcceptsEqualFilesUnderOneName) {
  const std::string payload = Payload({{"VizarU.exe", "exe"}, {"a-b.txt", "same"}, {"a b.txt", "same"}, {"Docs\\Read me.txt", ""}},
                                      "VizarU.exe\r\na-b.txt\r\na b.txt\r\nDOCS\\read ME.TXT\r\nfile.lst\r\n1.0\r\n");
  ASSERT_EQ(Pack(payload, Out("ok.exe")), 0);
  auto module = ResourceModule::Open(Out("ok.exe"));
  std::vector<std::string> names;
  for (const ResourceItem& item : module->Items()) {
    EXPECT_EQ(item.Type, RT_RCDATA);
    EXPECT_EQ(item.Language, 1045);
    names.push_back(std::string(item.Name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A_B_TXT", "DOCS_READ_ME_TXT", "FILE_LST", "PAYLOAD.XXH3", "VIZARU_EXE"}));
  const ResourceItem* exe = module->Find(RT_RCDATA, "vizaru_exe");
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(exe->Memory), exe->Size), "exe");
  ASSERT_NE(module->Find(RT_RCDATA, "DOCS_READ_ME_TXT"), nullptr);
  EXPECT_EQ(module->Find(RT_RCDATA, "DOCS_READ_ME_TXT")->Size, 0u);
  EXPECT_EQ(module->Find(RT_RCDATA, "missing"), nullptr);

  std::string listing;
  const std::string listFile = Out("listing.txt");
  ASSERT_EQ(system((std::string(SETUP_PACK) + " --list " + Out("ok.exe") + " > " + listFile).c_str()), 0);
  listing = ReadHostFile(listFile);
  EXPECT_NE(listing.find("10 VIZARU_EXE 1045 3\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("10 DOCS_READ_ME_TXT 1045 0\n"), std::string::npos) << listing;
}

TEST_F(PackerTest, SameInputsGiveTheSameBytes) {
  const std::string payload = Payload({{"a.txt", "A"}, {"b.bin", std::string(2 << 20, 'b')}}, "a.txt\r\nb.bin\r\n1.0\r\n");
  ASSERT_EQ(Pack(payload, Out("one.exe")), 0);
  sleep(1);
  ASSERT_EQ(Pack(payload, Out("two.exe")), 0);
  EXPECT_TRUE(ReadHostFile(Out("one.exe")) == ReadHostFile(Out("two.exe")));
}

TEST_F(PackerTest, ANewPayloadReplacesTheBaseOnesWholeAndKeepsTheProgramsOwn) {
  const std::string own = Out("layout.txt");
  WriteHostFile(own, "object Form2: TForm2 end");
  ASSERT_EQ(Pack(Payload({{"old.txt", "old"}}, "old.txt\r\n1.0\r\n"), Out("first.exe"), {"--res", "TFORM2=" + own}), 0);
  std::vector<std::string> args = {"--base", Out("first.exe"), "--payload", Payload({{"new.txt", "new"}}, "new.txt\r\n2.0\r\n"),
                                   "--out", Out("second.exe")};
  ASSERT_EQ(RunPacker(args), 0);
  auto module = ResourceModule::Open(Out("second.exe"));
  EXPECT_EQ(module->Find(RT_RCDATA, "OLD_TXT"), nullptr);
  EXPECT_NE(module->Find(RT_RCDATA, "NEW_TXT"), nullptr);
  ASSERT_NE(module->Find(RT_RCDATA, "TFORM2"), nullptr);
  EXPECT_EQ(module->Find(RT_RCDATA, "TFORM2")->Size, 24u);
  // The program part is carried over unchanged, and the result still runs.
  auto bare = ResourceModule::Open(SETUP_BINARY_DIR "/setup-bare");
  EXPECT_EQ(module->ImageSize(), bare->ImageSize());
  struct stat info;
  ASSERT_EQ(stat(Out("second.exe").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
}

TEST_F(PackerTest, UncheckedPacksTheListAsItStands) {
  ASSERT_EQ(Pack(Payload({{"a.txt", "A"}}, "a.txt\r\nmissing.txt\r\n..\\x\r\n1.0\r\n"), Out("broken.exe"), {"--unchecked"}), 0);
  auto module = ResourceModule::Open(Out("broken.exe"));
  EXPECT_NE(module->Find(RT_RCDATA, "A_TXT"), nullptr);
  EXPECT_EQ(module->Find(RT_RCDATA, "MISSING_TXT"), nullptr);
  EXPECT_NE(module->Find(RT_RCDATA, "FILE_LST"), nullptr);
}

TEST_F(PackerTest, ADamagedTableIsRefusedNeverReadBeyondTheFile) {
  ASSERT_EQ(Pack(Payload({{"a.txt", "A"}}, "a.txt\r\n1.0\r\n"), Out("good.exe")), 0);
  const std::string good = ReadHostFile(Out("good.exe"));
  // Trailer: magic, image size, table offset, entry count, magic (8 bytes each, little-endian).
  const size_t trailer = good.size() - 40;
  uint64_t table = 0;
  for (int i = 7; i >= 0; --i) table = table << 8 | uint8_t(good[trailer + 16 + i]);
  struct Case {
    const char* what;
    size_t at;
    char value;
  } cases[] = {
      {"table offset past the end", trailer + 16 + 5, char(0x7F)},
      {"entry count too large", trailer + 24 + 3, char(0x10)},
      {"item size past the table", table + 24 + 6, char(0x7F)},
      {"name offset past the end", table + 8 + 5, char(0x7F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    bad[c.at] = c.value;
    WriteHostFile(Out("bad.exe"), bad);
    EXPECT_THROW(ResourceModule::Open(Out("bad.exe")), Exception);
  }
  // A cut file has no trailer, so no table at all: every look-up is "not found".
  WriteHostFile(Out("cut.exe"), good.substr(0, good.size() - 3));
  EXPECT_EQ(ResourceModule::Open(Out("cut.exe"))->Find(RT_RCDATA, "A_TXT"), nullptr);
}

TEST_F(PackerTest, HelpPrintsTheUsageAndSucceeds) {
  const std::string out = Out("help.txt"), err = Out("help.err");
  ASSERT_EQ(system((std::string(SETUP_PACK) + " --help > " + out + " 2> " + err).c_str()), 0);
  const std::string usage = ReadHostFile(out);
  EXPECT_EQ(usage.rfind("usage: setup-pack --payload DIR --out FILE", 0), 0u) << usage;
  EXPECT_NE(usage.find("--unchecked"), std::string::npos) << usage;
  EXPECT_NE(usage.find("--list FILE"), std::string::npos) << usage;
  EXPECT_EQ(ReadHostFile(err), "");
  // An unknown option is still refused, with the usage.
  std::string errors;
  EXPECT_EQ(RunPacker({"--helpme"}, &errors), 1);
  EXPECT_NE(errors.find("unknown option --helpme\nusage: setup-pack"), std::string::npos) << errors;
}

TEST_F(PackerTest, ALinkWhereTheOutputOrItsTemporaryFileGoesIsNeverFollowed) {
  const std::string payload = Payload({{"a.txt", "A"}}, "a.txt\r\n1.0\r\n");
  const std::string outside = Out("outside.txt");
  for (const char* planted : {"out.exe.tmp", "out.exe"}) {
    SCOPED_TRACE(planted);
    WriteHostFile(outside, "not yours");
    unlink(Out("out.exe").c_str());
    ASSERT_EQ(symlink(outside.c_str(), Out(planted).c_str()), 0);
    ASSERT_EQ(Pack(payload, Out("out.exe")), 0);
    EXPECT_EQ(ReadHostFile(outside), "not yours");
    // The output is a new file in its own right, whatever stood under its name.
    struct stat info;
    ASSERT_EQ(lstat(Out("out.exe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_NE(ResourceModule::Open(Out("out.exe"))->Find(RT_RCDATA, "A_TXT"), nullptr);
    const std::vector<std::string> left = std::string(planted) == "out.exe" ? std::vector<std::string>{"out.exe"}
                                                                           : std::vector<std::string>{"out.exe", "out.exe.tmp"};
    EXPECT_EQ(FilesBeside("out.exe"), left);
    unlink(Out("out.exe.tmp").c_str());
  }
}

TEST_F(PackerTest, RecordsADigestOfEveryPayloadItemAndNoneUnchecked) {
  const std::string own = Out("layout.txt");
  WriteHostFile(own, "object Form2: TForm2 end");
  const std::string payload = Payload({{"a.txt", "A"}, {"Docs\\b.bin", std::string(70000, 'b')}, {"empty.dat", ""}},
                                      "a.txt\r\nDocs\\b.bin\r\nempty.dat\r\n1.0\r\n");
  ASSERT_EQ(Pack(payload, Out("checked.exe"), {"--res", "TFORM2=" + own}), 0);
  auto module = ResourceModule::Open(Out("checked.exe"));
  const ResourceItem* digests = module->Find(RT_RCDATA, TPayloadDigests::ResourceName);
  ASSERT_NE(digests, nullptr);
  // The digests of the payload's items (the list included), the program's own resources left out.
  std::map<std::string, uint64_t> expected;
  for (const char* name : {"A_TXT", "DOCS_B_BIN", "EMPTY_DAT", "FILE_LST"}) {
    const ResourceItem* item = module->Find(RT_RCDATA, name);
    ASSERT_NE(item, nullptr) << name;
    expected[name] = TPayloadDigests::DigestOf(item->Memory, item->Size);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(digests->Memory), digests->Size), TPayloadDigests::ResourceText(expected));
  TPayloadDigests read(module.get());
  EXPECT_TRUE(read.Present());
  for (const ResourceItem& item : module->Items()) EXPECT_EQ(read.Matches(item), expected.count(std::string(item.Name)) == 1) << item.Name;

  // Unchecked, and repacking an installer unchecked, leaves no digests, not even the base's.
  ASSERT_EQ(Pack(payload, Out("unchecked.exe"), {"--unchecked"}), 0);
  EXPECT_EQ(ResourceModule::Open(Out("unchecked.exe"))->Find(RT_RCDATA, TPayloadDigests::ResourceName), nullptr);
  ASSERT_EQ(RunPacker({"--base", Out("checked.exe"), "--payload", payload, "--out", Out("again.exe"), "--unchecked"}), 0);
  auto again = ResourceModule::Open(Out("again.exe"));
  EXPECT_EQ(again->Find(RT_RCDATA, TPayloadDigests::ResourceName), nullptr);
  EXPECT_NE(again->Find(RT_RCDATA, "TFORM2"), nullptr);
  EXPECT_FALSE(TPayloadDigests(again.get()).Present());
}

TEST_F(PackerTest, ACutOrDamagedInstallerIsNamedAsSuchWhenItOpensItself) {
  ASSERT_EQ(Pack(Payload({{"a.txt", std::string(5000, 'a')}}, "a.txt\r\n1.0\r\n"), Out("good.exe")), 0);
  const std::string good = ReadHostFile(Out("good.exe"));
  const std::string message = "The installer C:\\setup.exe is damaged or incomplete";
  EXPECT_NE(OpenInstaller(Out("good.exe"), "C:\\setup.exe")->Find(RT_RCDATA, "A_TXT"), nullptr);
  const size_t image = size_t(ResourceModule::Open(Out("good.exe"))->ImageSize());
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut by one byte", good.substr(0, good.size() - 1)},
      {"cut in the table", good.substr(0, good.size() - 60)},
      {"cut in an item", good.substr(0, image + 100)},
      {"cut in the program", good.substr(0, image / 2)},
      {"empty", ""},
      {"entry count too large", good.substr(0, good.size() - 16 + 3) + char(0x10) + good.substr(good.size() - 16 + 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(Out("bad.exe"), c.bytes);
    try {
      OpenInstaller(Out("bad.exe"), "C:\\setup.exe");
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, message);
    }
  }
  // A file that cannot be read at all says why instead.
  try {
    OpenInstaller(Out("missing.exe"), "C:\\setup.exe");
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message.find("No such file"), std::string::npos) << e.Message;
  }
}
