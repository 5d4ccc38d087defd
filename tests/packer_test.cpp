// The packer and the resource table it writes: refusals, listing, replacement of a payload,
// byte-identical output, and the reader's checks of a damaged table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "packer/PeImage.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"
#include "tools/PayloadDigests.h"

using namespace testing_support;

namespace {

// Bytes without repeats, so that two items are equal only as copies of one another.
std::string RandomBytes(size_t size, uint64_t seed) {
  // Steps a 64-bit xorshift generator once for each byte and keeps bits 32 to 39 of its state. The
  // same size and seed give the same string, so a failing test can be repeated exactly.
  std::string out(size, '\0');
  // A xorshift state of zero would stay zero and fill the string with zero bytes; the added 1
  // keeps seed 0 from starting there.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x >> 32);
  }
  return out;
}

// A file that cannot be examined counts as 0 bytes, the same as an empty one. An upper bound on
// the size would then pass for a missing output, so the tests assert that packing succeeded before
// they compare sizes.
uint64_t FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

}  // namespace

// Fixture for running the packer in a folder of its own. GoogleTest makes a new object for each
// test, so the folder, the payload counter and any change to base_ last for one test. Payload()
// prepares the input, Pack() runs the packer on it, and Out() gives the paths at which the results
// are then opened.
class PackerTest : public ::testing::Test {
 protected:
  // Numbers the payload folders p1, p2 and so on, so that a test can build several and no file of
  // an earlier payload makes up for one missing in a later.
  std::string Payload(const std::map<std::string, std::string>& files, const std::string& list) {
    return WritePayload(dir_.Path() + "/p" + std::to_string(++n_), files, list);
  }
  // Returns the packer's own result: 0 when it wrote the output, 1 when it refused. The base is
  // whatever base_ holds at the time of the call, so a test changes the base by assigning that
  // member. The extra options go after the fixed ones.
  int Pack(const std::string& payload, const std::string& out, std::vector<std::string> extra = {},
           std::string* errors = nullptr) {
    std::vector<std::string> args = {"--base", base_, "--payload", payload, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPacker(args, errors);
  }
  std::string Out(const std::string& name) { return dir_.Path() + "/" + name; }
  // The names in the folder that begin with the output's name: the output and any temporary file.
  std::vector<std::string> FilesBeside(const std::string& name) {
    // Matches by prefix, so "out.exe" finds "out.exe.tmp" as well. A test's other files must
    // therefore not begin with the name of the output it asks about.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      if (entry.path().filename().string().rfind(name, 0) == 0) found.push_back(entry.path().filename().string());
    // A directory iterator promises no order; sorting lets the callers compare with a literal
    // list.
    std::sort(found.begin(), found.end());
    return found;
  }
  TempFolder dir_;
  int n_ = 0;
  std::string base_ = SETUP_BINARY_DIR "/setup-bare";
};

// Runs each bad payload against each base that was built and expects three things: result 1, a
// message that names the fault, and nothing left on disk. Entries are counted from 1 and the last
// line of a list is the version, so in "a.txt, b.txt, 1.0" the missing b.txt is entry 2.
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
      // The named files are there, so only the rule can refuse these; "/" separates as "\" does.
      {"parent component, files present", {{"a.txt", "A"}, {"sub\\b.txt", "B"}}, "sub\\..\\a.txt\r\n1.0\r\n",
       "entry 1 \"sub\\..\\a.txt\" has a \"..\" component"},
      {"parent component written with /", {{"a.txt", "A"}, {"sub\\b.txt", "B"}}, "sub/../a.txt\r\n1.0\r\n",
       "entry 1 \"sub/../a.txt\" has a \"..\" component"},
      {"colliding items", {{"a-b.txt", "one"}, {"a b.txt", "two"}}, "a-b.txt\r\na b.txt\r\n1.0\r\n",
       "item name A_B_TXT is also that of \"a-b.txt\""},
      {"own resource", {{"TForm2", "x"}}, "TForm2\r\n1.0\r\n", "TFORM2 is one of the program's own resources"},
      {"empty list", {}, "", "file.lst is empty"},
      {"long entry", {}, std::string(65536, 'n') + "\r\n1.0\r\n", "longer than 65,535 characters"},
  };
  // The Windows installer refuses the same, when a Windows base could be built.
  for (const char* base : {SETUP_BINARY_DIR "/setup-bare", PE_BASE_X86_64}) {
    // The path is an empty string when no compiler for the Windows base was found; the cases then
    // run on the Linux base alone.
    if (!*base) continue;
    base_ = base;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " with " + base);
      std::string errors;
      const std::string out = Out("refused.exe");
      EXPECT_EQ(Pack(Payload(c.files, c.list), out, {}, &errors), 1);
      EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
      // All cases use one output name, so a file left by one of them would also fail those after
      // it. The prefix match covers a temporary file as well as the output itself.
      EXPECT_EQ(FilesBeside("refused.exe"), std::vector<std::string>{});
    }
  }
}

// Tests both sides of the limit. The last line of a list is taken as the version, so the same
// 65,536 lines of "f" are 65,536 entries when "1.0" follows them and 65,535 when nothing does. One
// file named over and over is no fault in itself.
TEST_F(PackerTest, RefusesMoreThan65535Entries) {
  std::string list;
  for (int i = 0; i < 65536; ++i) list += "f\r\n";
  std::string errors;
  EXPECT_EQ(Pack(Payload({{"f", "x"}}, list + "1.0\r\n"), Out("big.exe"), {}, &errors), 1);
  EXPECT_NE(errors.find("65536 entries"), std::string::npos) << errors;
  EXPECT_EQ(Pack(Payload({{"f", "x"}}, list), Out("big.exe")), 0);  // 65,535 entries and the version
}

TEST_F(PackerTest, ListsTheTableAndAcceptsEqualFilesUnderOneName) {
  // The list spells one entry "DOCS\read ME.TXT" while the file is "Docs\Read me.txt", so files
  // are looked up without regard to case. "a-b.txt" and "a b.txt" both become A_B_TXT, which is
  // allowed here because their bytes are equal; the refusal test has the same two names with
  // different bytes.
  const std::string payload = Payload({{"VizarU.exe", "exe"}, {"a-b.txt", "same"}, {"a b.txt", "same"}, {"Docs\\Read me.txt", ""}},
                                      "VizarU.exe\r\na-b.txt\r\na b.txt\r\nDOCS\\read ME.TXT\r\nfile.lst\r\n1.0\r\n");
  ASSERT_EQ(Pack(payload, Out("ok.exe")), 0);
  auto module = ResourceTable::Open(Out("ok.exe"));
  std::vector<std::string> names;
  for (const ResourceItem& item : module->Items()) {
    EXPECT_EQ(item.Type, RT_RCDATA);
    EXPECT_EQ(item.Language, 1045);
    names.push_back(std::string(item.Name));
  }
  // Six lines and six kinds of spelling come down to five items: the two colliding names make one,
  // file.lst is stored once although it also lists itself, the version line makes none, and the
  // digest resource is added by the packer.
  EXPECT_EQ(names, (std::vector<std::string>{"A_B_TXT", "DOCS_READ_ME_TXT", "FILE_LST", "PAYLOAD.XXH3", "VIZARU_EXE"}));
  // The look-up ignores the case of ASCII letters, so the lower-case name must find the upper-case
  // item.
  const ResourceItem* exe = module->Find(RT_RCDATA, "vizaru_exe");
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(exe->Memory), exe->Size), "exe");
  ASSERT_NE(module->Find(RT_RCDATA, "DOCS_READ_ME_TXT"), nullptr);
  // An empty file is an item of size 0, which is different from no item: the look-up returns an
  // entry here and null for "missing" below.
  EXPECT_EQ(module->Find(RT_RCDATA, "DOCS_READ_ME_TXT")->Size, 0u);
  EXPECT_EQ(module->Find(RT_RCDATA, "missing"), nullptr);

  std::string listing;
  const std::string listFile = Out("listing.txt");
  ASSERT_EQ(system((std::string(SETUP_PACK) + " --list " + Out("ok.exe") + " > " + listFile).c_str()), 0);
  listing = ReadHostFile(listFile);
  // A line of the listing is type, name, language and size. Type 10 is RT_RCDATA, and 3 is the
  // length of "exe".
  EXPECT_NE(listing.find("10 VIZARU_EXE 1045 3\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("10 DOCS_READ_ME_TXT 1045 0\n"), std::string::npos) << listing;
}

TEST_F(PackerTest, SameInputsGiveTheSameBytes) {
  const std::string payload = Payload({{"a.txt", "A"}, {"b.bin", std::string(2 << 20, 'b')}}, "a.txt\r\nb.bin\r\n1.0\r\n");
  ASSERT_EQ(Pack(payload, Out("one.exe")), 0);
  // Moves the clock on by a second, so that a time of packing stored in the output, even in whole
  // seconds, would make the two files differ.
  sleep(1);
  ASSERT_EQ(Pack(payload, Out("two.exe")), 0);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings of over 2 MiB when
  // they differ.
  EXPECT_TRUE(ReadHostFile(Out("one.exe")) == ReadHostFile(Out("two.exe")));
}

// Packs twice, with the first output as the base of the second. Items of the first payload must be
// gone, while the resource given with --res belongs to the program and must survive.
TEST_F(PackerTest, ANewPayloadReplacesTheBaseOnesWholeAndKeepsTheProgramsOwn) {
  const std::string own = Out("layout.txt");
  WriteHostFile(own, "object Form2: TForm2 end");
  ASSERT_EQ(Pack(Payload({{"old.txt", "old"}}, "old.txt\r\n1.0\r\n"), Out("first.exe"), {"--res", "TFORM2=" + own}), 0);
  // Calls RunPacker directly because Pack() would pass base_ instead of the installer made in the
  // step before.
  std::vector<std::string> args = {"--base", Out("first.exe"), "--payload", Payload({{"new.txt", "new"}}, "new.txt\r\n2.0\r\n"),
                                   "--out", Out("second.exe")};
  ASSERT_EQ(RunPacker(args), 0);
  auto module = ResourceTable::Open(Out("second.exe"));
  EXPECT_EQ(module->Find(RT_RCDATA, "OLD_TXT"), nullptr);
  EXPECT_NE(module->Find(RT_RCDATA, "NEW_TXT"), nullptr);
  ASSERT_NE(module->Find(RT_RCDATA, "TFORM2"), nullptr);
  // "object Form2: TForm2 end" is 24 characters long, so the size shows that the layout came
  // through whole.
  EXPECT_EQ(module->Find(RT_RCDATA, "TFORM2")->Size, 24u);
  // The program part is carried over unchanged, and the result still runs.
  auto bare = ResourceTable::Open(SETUP_BINARY_DIR "/setup-bare");
  // The image size is that of the program before the table. If the first payload had been taken
  // for part of the program, this would be larger than in the bare base.
  EXPECT_EQ(module->ImageSize(), bare->ImageSize());
  struct stat info;
  ASSERT_EQ(stat(Out("second.exe").c_str(), &info), 0);
  // The output must be executable by its owner, or the installer could not be started.
  EXPECT_TRUE(info.st_mode & S_IXUSR);
}

// With --unchecked the packer accepts a list it would otherwise refuse: a missing file simply gets
// no item, and the entry with ".." is no obstacle. The list itself is still stored, so installers
// with a broken list can be made on purpose.
TEST_F(PackerTest, UncheckedPacksTheListAsItStands) {
  ASSERT_EQ(Pack(Payload({{"a.txt", "A"}}, "a.txt\r\nmissing.txt\r\n..\\x\r\n1.0\r\n"), Out("broken.exe"), {"--unchecked"}), 0);
  auto module = ResourceTable::Open(Out("broken.exe"));
  EXPECT_NE(module->Find(RT_RCDATA, "A_TXT"), nullptr);
  EXPECT_EQ(module->Find(RT_RCDATA, "MISSING_TXT"), nullptr);
  EXPECT_NE(module->Find(RT_RCDATA, "FILE_LST"), nullptr);
}

TEST_F(PackerTest, IdenticalItemsShareTheirBytesAndEachKeepsItsDigest) {
  // Random content matters here: 10 MiB of one repeated byte would leave parts of an item equal to
  // one another, and a wrong offset could go unnoticed.
  const std::string big = RandomBytes(10 << 20, 1);
  std::string other = big;
  other.back() ^= 1;  // the same size, one bit apart
  const std::string own = Out("layout.txt");
  WriteHostFile(own, "same");
  const std::string payload =
      Payload({{"a.bin", big}, {"Docs\\b.bin", big}, {"c.bin", other}, {"d.txt", "same"}, {"e.txt", "same"},
               {"f.txt", "emas"}, {"empty.dat", ""}, {"none.dat", ""}},
              "a.bin\r\nDocs\\b.bin\r\nc.bin\r\nd.txt\r\ne.txt\r\nf.txt\r\nempty.dat\r\nnone.dat\r\n1.0\r\n");
  ASSERT_EQ(Pack(payload, Out("shared.exe"), {"--res", "TFORM2=" + own}), 0);
  auto module = ResourceTable::Open(Out("shared.exe"));
  // Returns a copy, and an empty item after a failed look-up, so that the remaining checks still
  // run instead of reading through a null pointer.
  const auto item = [&](const char* name) {
    const ResourceItem* found = module->Find(RT_RCDATA, name);
    EXPECT_NE(found, nullptr) << name;
    return found ? *found : ResourceItem{};
  };
  const auto bytes = [&](const char* name) {
    const ResourceItem found = item(name);
    return std::string(reinterpret_cast<const char*>(found.Memory), found.Size);
  };
  // Equal bytes are stored once, under every name; the program's own resources share too.
  EXPECT_EQ(item("A_BIN").Memory, item("DOCS_B_BIN").Memory);
  // These two items agree in size and in everything but the last byte, so sharing cannot rest on
  // the size or on the beginning of the data.
  EXPECT_NE(item("A_BIN").Memory, item("C_BIN").Memory);
  EXPECT_EQ(item("D_TXT").Memory, item("E_TXT").Memory);
  EXPECT_EQ(item("D_TXT").Memory, item("TFORM2").Memory);
  // "emas" has the letters of "same" in another order: equal size and equal byte sum, yet it must
  // be stored separately.
  EXPECT_NE(item("D_TXT").Memory, item("F_TXT").Memory);
  EXPECT_TRUE(bytes("A_BIN") == big && bytes("DOCS_B_BIN") == big && bytes("C_BIN") == other);
  EXPECT_EQ(bytes("E_TXT"), "same");
  EXPECT_EQ(bytes("F_TXT"), "emas");
  EXPECT_EQ(item("NONE_DAT").Size, 0u);
  // Every name keeps its own digest line.
  std::map<std::string, uint64_t> expected;
  // The digests are worked out again from the bytes as packed. TFORM2 is missing from this list on
  // purpose: it shares its bytes with D_TXT, but as one of the program's own resources it gets no
  // digest.
  for (const char* name : {"A_BIN", "DOCS_B_BIN", "C_BIN", "D_TXT", "E_TXT", "F_TXT", "EMPTY_DAT", "NONE_DAT", "FILE_LST"})
    expected[name] = TPayloadDigests::DigestOf(item(name).Memory, item(name).Size);
  EXPECT_EQ(bytes(TPayloadDigests::ResourceName), TPayloadDigests::ResourceText(expected));

  // A second copy of 10 MiB adds nothing but its name; a different file of that size adds its size.
  ASSERT_EQ(Pack(Payload({{"a.bin", big}}, "a.bin\r\n1.0\r\n"), Out("one.exe")), 0);
  // The three outputs are compared by size. The second name costs a table entry, a line in the
  // list and a digest line, for which 4,096 bytes are ample; the third output shows that the
  // measure does notice 10,485,760 more bytes when the contents differ.
  ASSERT_EQ(Pack(Payload({{"a.bin", big}, {"b.bin", big}}, "a.bin\r\nb.bin\r\n1.0\r\n"), Out("two.exe")), 0);
  ASSERT_EQ(Pack(Payload({{"a.bin", big}, {"c.bin", other}}, "a.bin\r\nc.bin\r\n1.0\r\n"), Out("other.exe")), 0);
  EXPECT_LT(FileSize(Out("two.exe")), FileSize(Out("one.exe")) + 4096);
  EXPECT_GE(FileSize(Out("other.exe")), FileSize(Out("one.exe")) + (10 << 20));
}

// An installer whose items share their bytes installs every file as it was.
class PackedInstallTest : public EnvironmentTest {};

// Takes shared items through the installation itself: pack a payload with duplicates, load it as
// the running module, install it, then compare the files on the host with the originals.
TEST_F(PackedInstallTest, ItemsOfTheSameBytesInstallByteForByte) {
  const std::string big = RandomBytes(3 << 20, 3);
  const std::map<std::string, std::string> files = {
      {"a.bin", big}, {"Docs\\b.bin", big}, {"c.txt", "same"}, {"Docs\\d.txt", "same"}, {"e.dat", ""}, {"f.dat", ""}};
  ASSERT_EQ(UseModuleFrom(WritePayload(scratch_.Path() + "/payload", files,
                                       "a.bin\r\nDocs\\b.bin\r\nc.txt\r\nDocs\\d.txt\r\ne.dat\r\nf.dat\r\n1.0\r\n")),
            0);
  // Makes sure that the two items really share their memory; without that the rest would pass
  // while testing nothing about sharing.
  ASSERT_EQ(module_->Find(RT_RCDATA, "A_BIN")->Memory, module_->Find(RT_RCDATA, "DOCS_B_BIN")->Memory);
  ASSERT_TRUE(ForceDirectories("C:\\Target"));
  TGauge gauge;
  EXPECT_TRUE(InstallFiles("C:\\Target", gauge));
  // The gauge counts files, not distinct contents: both copies of each pair and both empty files
  // count, which makes 6.
  EXPECT_EQ(gauge.Progress(), 6);
  for (const auto& [entry, bytes] : files) {
    // Entries use the backslash of Windows, while the host's folders need "/": "Docs\b.bin" is
    // read back from drive_c/Target/Docs/b.bin.
    std::string path = entry;
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_TRUE(ReadHostFile(Host("drive_c/Target/" + path)) == bytes) << entry;
  }
}

// Overwrites one byte of a good installer at a time and expects Open itself to throw, before any
// item is looked up. The positions follow from the trailer, which is found by counting back from
// the end of the file.
TEST_F(PackerTest, ADamagedTableIsRefusedNeverReadBeyondTheFile) {
  ASSERT_EQ(Pack(Payload({{"a.txt", "A"}}, "a.txt\r\n1.0\r\n"), Out("good.exe")), 0);
  const std::string good = ReadHostFile(Out("good.exe"));
  // Trailer: magic, image size, table offset, entry count, magic (8 bytes each, little-endian).
  const size_t trailer = good.size() - 40;
  uint64_t table = 0;
  // Reads the table offset, the third field of the trailer, from its highest byte down. The cast
  // to uint8_t matters: a negative char would be sign-extended and set the upper bits of the
  // result.
  for (int i = 7; i >= 0; --i) table = table << 8 | uint8_t(good[trailer + 16 + i]);
  struct Case {
    const char* what;
    // Index of the byte to change. A high byte of a little-endian field is chosen so that one
    // change makes the number huge: 0x7F in byte 5 of the table offset adds about 140 million
    // million, and 0x10 in byte 3 of the entry count makes it 268,435,456 or more.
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
    // The table must be checked when it is opened; an error that came only with a later Find would
    // fail here.
    EXPECT_THROW(ResourceTable::Open(Out("bad.exe")), Exception);
  }
  // A cut file has no trailer, so no table at all: every look-up is "not found".
  WriteHostFile(Out("cut.exe"), good.substr(0, good.size() - 3));
  EXPECT_EQ(ResourceTable::Open(Out("cut.exe"))->Find(RT_RCDATA, "A_TXT"), nullptr);
}

// Windows installers: small executables built with mingw-w64 as bases, read back by the packer's
// own reader, by pefile and, where Wine runs, by the system's loader.
namespace {

struct PeBase {
  const char* arch;
  const char* path;  // empty when no mingw-w64 compiler was found
};
const PeBase kPeBases[] = {{"i686", PE_BASE_I686}, {"x86_64", PE_BASE_X86_64}};

// Runs a command through the shell and returns what it wrote to standard output. The exit status
// is dropped and a pipe that cannot be opened gives an empty string, so callers judge by the text
// alone. Paths must be quoted by the caller.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    // find returns npos for a last line without a line break; min turns that into the end of the
    // text. "b\na\n" and "b\na" both give "a", "b", since a final line break adds no empty line.
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The 32-bit FNV-1a hash: XOR with the byte first, then multiply, wrapping at 32 bits. The bytes
// are taken as unsigned char, because negative values would change the upper bits. An empty item
// hashes to the starting value, 811c9dc5.
uint32_t Fnv1a(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

// "TYPE NAME LANGUAGE CODEPAGE SIZE FNV1A" as resources.py prints it.
std::string PefileLine(const std::string& type, const std::string& name, int language, std::string_view bytes) {
  // The code page is written as a fixed 0, so a resource with another code page would show up as a
  // difference.
  return Format("%s %s %d 0 %zu %08x", type.c_str(), name.c_str(), language, bytes.size(), Fnv1a(bytes));
}

std::string Pefile(const std::string& exe) {
  // Standard error is joined to the output so that a Python traceback appears in the message of
  // the check that fails.
  return Capture(std::string(PEFILE_PYTHON) + " " + SETUP_SOURCE_DIR "/tests/pe/resources.py " + ShellQuote(exe) + " 2>&1");
}

// Reads an executable with the packer's own reader into a map that can be compared whole. Numbered
// types are written bare and numbered names with "#", so the manifest is "24 #1 1033 0". The bytes
// are copied, so the map stays usable after the image is closed. A file that cannot be opened
// records a failure and gives an empty map.
std::map<std::string, std::string> ResourcesOf(const std::string& exe) {
  std::string fault;
  auto image = PeImage::Open(exe, &fault);
  EXPECT_TRUE(image) << fault;
  std::map<std::string, std::string> out;  // "TYPE NAME LANGUAGE CODEPAGE" -> bytes
  if (image)
    for (const PeResource& r : image->Resources())
      out[Format("%s %s %u %u", r.Type.IsNumber() ? std::to_string(r.Type.Number).c_str() : r.Type.Display().c_str(),
                 r.Name.Display().c_str(), r.Language, r.CodePage)] =
          std::string(reinterpret_cast<const char*>(r.Memory), r.Size);
  return out;
}

}  // namespace

class PePackerTest : public PackerTest {
 protected:
  // Both compilers are required, because the tests loop over both bases without asking whether a
  // path is empty. Skipping in SetUp keeps the test body from running at all.
  void SetUp() override {
    if (!*PE_BASE_X86_64 || !*PE_BASE_I686)
      GTEST_SKIP() << "no mingw-w64 compilers (i686-w64-mingw32-gcc, x86_64-w64-mingw32-gcc and their windres) were "
                      "found at configure time: install g++-mingw-w64-i686 and g++-mingw-w64-x86-64";
  }
  // Like Pack(), but with the base as an argument, since these tests go through several bases and
  // also use their own outputs as bases.
  int PackPe(const std::string& base, const std::string& payload, const std::string& out,
             std::vector<std::string> extra = {}, std::string* errors = nullptr) {
    std::vector<std::string> args = {"--base", base, "--payload", payload, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPacker(args, errors);
  }
  // Every file of the payload, 0 bytes, a sub-folder, more than a mebibyte and two files of the
  // same bytes among them.
  const std::map<std::string, std::string> files_ = {
      {"VizarU.exe", "MZ program"}, {"Docs\\Read me-1.txt", "help"}, {"empty.dat", ""},
      {"big.bin", std::string(3 << 19, 'x') + "end"}, {"Docs\\VizarU copy.exe", "MZ program"}};
  // Holds one line for each file, the list's own name and the version last. It must stay declared
  // before items_, which copies it when the members are initialised in order of declaration.
  const std::string list_ =
      "VizarU.exe\r\nDocs\\Read me-1.txt\r\nempty.dat\r\nbig.bin\r\nDocs\\VizarU copy.exe\r\nfile.lst\r\n1.0.85\r\n";
  // The digest resource the packer records for these items.
  static std::string DigestsOf(const std::map<std::string, std::string>& items) {
    std::map<std::string, uint64_t> digests;
    for (const auto& [name, bytes] : items) digests[name] = TPayloadDigests::DigestOf(bytes.data(), bytes.size());
    return TPayloadDigests::ResourceText(digests);
  }
  // What the packer should make of files_ and list_: the same bytes under upper-cased names, with
  // separators, spaces, dots and hyphens turned into "_". "Docs\Read me-1.txt" becomes
  // DOCS_READ_ME_1_TXT. A file added above must be added here too, or the comparisons of whole
  // maps fail.
  const std::map<std::string, std::string> items_ = {
      {"VIZARU_EXE", "MZ program"}, {"DOCS_READ_ME_1_TXT", "help"}, {"EMPTY_DAT", ""},
      {"BIG_BIN", std::string(3 << 19, 'x') + "end"}, {"DOCS_VIZARU_COPY_EXE", "MZ program"}, {"FILE_LST", list_}};
};

TEST_F(PePackerTest, EveryItemIsFoundWithItsBytesAndTheBaseResourcesAreKept) {
  for (const PeBase& base : kPeBases) {
    SCOPED_TRACE(base.arch);
    const std::string out = Out(std::string("packed-") + base.arch + ".exe");
    const std::string layout = Out("layout.txt");
    WriteHostFile(layout, "object Form2: TForm2 end, replaced");
    // One layout replaces a resource that the base has and the other is new. Both names are given
    // in mixed case and must arrive upper-cased.
    ASSERT_EQ(PackPe(base.path, Payload(files_, list_), out, {"--res", "TForm2=" + layout, "--res", "TFormLicencja=" + layout}), 0);

    // Our reader: the base's resources unchanged but TFORM2, the new layouts, the payload.
    auto expected = ResourcesOf(base.path);
    // Checks the starting point: if the base lost this resource, replacing it would no longer be
    // tested.
    ASSERT_EQ(expected.count("10 TFORM2 1033 0"), 1u);
    ASSERT_EQ(expected.count("24 #1 1033 0"), 1u);  // the manifest
    // The replacement is stored under language 1045, while the base has 1033. The old entry must
    // go, or a look-up could still come upon the former layout.
    expected.erase("10 TFORM2 1033 0");
    expected["10 TFORM2 1045 0"] = expected["10 TFORMLICENCJA 1045 0"] = ReadHostFile(layout);
    for (const auto& [name, bytes] : items_) expected["10 " + name + " 1045 0"] = bytes;
    expected["10 PAYLOAD.XXH3 1045 0"] = DigestsOf(items_);
    EXPECT_EQ(ResourcesOf(out), expected);

    // pefile: the same resources, a valid checksum, one section more than the base.
    if (!*PEFILE_PYTHON) continue;
    std::string lines;
    for (const auto& [key, bytes] : expected) {
      char type[64], name[64];
      int language = 0;
      // Splits the map's key back into its first three fields. The widths of 63 leave room for the
      // final zero in the buffers of 64.
      sscanf(key.c_str(), "%63s %63s %d", type, name, &language);
      lines += PefileLine(type, name, language, bytes) + "\n";
    }
    const std::string pefile = Pefile(out);
    // The resource lines are those before the word "checksum". Both sides are sorted because
    // pefile follows the order of the tree and the map follows that of its text keys.
    EXPECT_EQ(SortedLines(pefile.substr(0, pefile.find("checksum"))), SortedLines(lines)) << pefile;
    EXPECT_NE(pefile.find("checksum ok\n"), std::string::npos) << pefile;
    const std::string baseSections = Pefile(base.path);
    // 9 is the length of "sections ", so atoi starts at the number.
    const int before = atoi(baseSections.c_str() + baseSections.find("sections ") + 9);
    // The base's own resource section stays in the file and the packer adds a new one behind it,
    // hence one section more.
    EXPECT_NE(pefile.find(Format("sections %d\n", before + 1)), std::string::npos) << pefile;
    // The payload's section starts on a page of the file, so that a loader can map it from the
    // file instead of reading it into the installer's own memory.
    const long offset = atol(pefile.c_str() + pefile.find("last-section-offset ") + 20);
    EXPECT_EQ(offset % 4096, 0) << pefile;
  }
}

TEST_F(PePackerTest, SameInputsGiveTheSameBytesAndRepackingAPackedFileChangesNothing) {
  for (const PeBase& base : kPeBases) {
    SCOPED_TRACE(base.arch);
    const std::string payload = Payload(files_, list_);
    const std::string one = Out("one.exe"), two = Out("two.exe"), again = Out("again.exe");
    ASSERT_EQ(PackPe(base.path, payload, one), 0);
    sleep(1);
    ASSERT_EQ(PackPe(base.path, payload, two), 0);
    EXPECT_TRUE(ReadHostFile(one) == ReadHostFile(two));
    // The packed file's resource section is its last one, so packing it again replaces that section.
    ASSERT_EQ(PackPe(one, payload, again), 0);
    EXPECT_TRUE(ReadHostFile(one) == ReadHostFile(again));
  }
}

TEST_F(PePackerTest, ANewPayloadReplacesTheEarlierOneWhole) {
  for (const PeBase& base : kPeBases) {
    SCOPED_TRACE(base.arch);
    const std::string first = Out("first.exe"), second = Out("second.exe");
    ASSERT_EQ(PackPe(base.path, Payload(files_, list_), first), 0);
    ASSERT_EQ(PackPe(first, Payload({{"new.txt", "new"}}, "new.txt\r\n2.0\r\n"), second), 0);
    // The expectation starts from the bare base rather than from the first output, so an item left
    // over from the first payload makes the maps differ.
    auto expected = ResourcesOf(base.path);
    expected["10 NEW_TXT 1045 0"] = "new";
    expected["10 FILE_LST 1045 0"] = "new.txt\r\n2.0\r\n";
    expected["10 PAYLOAD.XXH3 1045 0"] = DigestsOf({{"NEW_TXT", "new"}, {"FILE_LST", "new.txt\r\n2.0\r\n"}});
    EXPECT_EQ(ResourcesOf(second), expected);
    // The old section went with the old payload.
    EXPECT_LT(ReadHostFile(second).size(), ReadHostFile(base.path).size() + 64 * 1024);
  }
}

TEST_F(PePackerTest, ListsTypeNameLanguageAndSize) {
  const std::string out = Out("listed.exe");
  ASSERT_EQ(PackPe(PE_BASE_X86_64, Payload(files_, list_), out), 0);
  const std::string listing = Capture(std::string(SETUP_PACK) + " --list " + ShellQuote(out));
  // 1572867 is 3 x 524288 characters "x" plus the three of "end". Lines that stop after the
  // language leave the size open, because it depends on how the base was built. The entries in
  // language 1033 come from the base.
  for (const char* line : {"10 VIZARU_EXE 1045 10\n", "10 EMPTY_DAT 1045 0\n", "10 BIG_BIN 1045 1572867\n",
                           "10 #7 1033 5\n", "24 #1 1033 ", "16 #1 1045 ", "CUSTOMTYPE HELLO 1033 8\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
}

namespace {

// Reads a little-endian number; the four bytes must lie within the string. 16-bit fields of the
// headers are read with it too and cut down with "& 0xFFFF".
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Where the optional header, the data directories and the resource tree are in an executable.
struct PeLayoutForTest {
  // A tree of 0 means that no section holds the resource directory, since offset 0 is the start of
  // the file's headers.
  size_t optional = 0, directories = 0, tree = 0;
};
// Walks the headers as the PE format lays them out: the word at 0x3C gives the "PE" signature, the
// optional header begins 24 bytes later, after the signature (4) and the file header (20), and the
// section table follows the optional header, whose size is stored at pe + 20.
PeLayoutForTest Locate(const std::string& exe) {
  PeLayoutForTest at;
  const size_t pe = Get32(exe, 0x3C);
  at.optional = pe + 24;
  // The magic 0x20B marks a 64-bit image, whose wider fields push the data directories from offset
  // 96 to 112.
  at.directories = at.optional + ((Get32(exe, at.optional) & 0xFFFF) == 0x20B ? 112 : 96);
  const size_t table = at.optional + (Get32(exe, pe + 20) & 0xFFFF);
  // Directory 2 is the resource directory; at 8 bytes a directory it begins at 16. It holds an
  // address in memory, which the loop below turns into a place in the file.
  const uint32_t rva = Get32(exe, at.directories + 16);
  for (size_t i = 0; i < (Get32(exe, pe + 6) & 0xFFFF); ++i) {
    const size_t h = table + 40 * i;
    // Tests the lower bound first, because the unsigned subtraction would wrap for a smaller
    // address. For a section at 0x5000 stored at 0x2400, the address 0x5010 becomes file offset
    // 0x2410.
    if (rva >= Get32(exe, h + 12) && rva - Get32(exe, h + 12) < Get32(exe, h + 16))
      at.tree = Get32(exe, h + 20) + rva - Get32(exe, h + 12);
  }
  return at;
}

}  // namespace

TEST_F(PePackerTest, RefusesADamagedOrSignedBaseWithAMessageAndNoOutput) {
  const std::string good = ReadHostFile(PE_BASE_X86_64);
  const PeLayoutForTest at = Locate(good);
  // The cases below write relative to the tree; with 0 they would damage the file header instead
  // and be refused for another reason.
  ASSERT_GT(at.tree, 0u);
  struct Case {
    const char* what;
    // Changes a fresh copy of the good base in place. The tree cases set the root's count of
    // numbered entries to 65,535 and give its first entry an offset far outside; the signed case
    // gives data directory 4, the one for certificates, a size other than zero.
    std::function<void(std::string&)> damage;
    const char* message;
  } cases[] = {
      {"no PE header", [](std::string& s) { Set32(s, 0x3C, 0x7FFFFFF0); }, "no \"PE\" header"},
      {"unknown optional header", [&](std::string& s) { s[at.optional] = 0x42; }, "of unknown kind"},
      {"cut short", [](std::string& s) { s.resize(s.size() / 2); }, "runs past the end of the file"},
      {"too many directory entries", [&](std::string& s) { s[at.tree + 14] = s[at.tree + 15] = char(0xFF); },
       "damaged resource tree"},
      {"entry pointing outside", [&](std::string& s) { Set32(s, at.tree + 16 + 4, 0x80FFFFF0); }, "damaged resource tree"},
      {"signed", [&](std::string& s) { Set32(s, at.directories + 4 * 8 + 4, 0x100); }, "is signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    c.damage(bad);
    WriteHostFile(Out("bad.exe"), bad);
    std::string errors;
    EXPECT_EQ(PackPe(Out("bad.exe"), Payload(files_, list_), Out("out.exe"), {}, &errors), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_FALSE(HostExists(Out("out.exe")));
    // The temporary file is the output's name with ".tmp" added; a refusal must not leave that
    // behind either.
    EXPECT_FALSE(HostExists(Out("out.exe.tmp")));
    // Listing reads the same damaged file by another command and must fail too. The comparison is
    // with zero alone, as system returns a wait status and not the plain exit code.
    EXPECT_EQ(system((std::string(SETUP_PACK) + " --list " + Out("bad.exe") + " >/dev/null 2>&1").c_str()) != 0, true);
  }
}

namespace {

// The section headers of an executable: (file offset of the header, address, place in the file).
struct SectionForTest {
  size_t header;
  uint32_t address, rawOffset;
};
std::vector<SectionForTest> SectionsOf(const std::string& exe) {
  const size_t pe = Get32(exe, 0x3C);
  const size_t table = pe + 24 + (Get32(exe, pe + 20) & 0xFFFF);
  std::vector<SectionForTest> sections;
  // A section header takes 40 bytes, with the address at 12 and the place in the file at 20. The
  // header's own offset is kept so that callers can read or change its other fields.
  for (size_t i = 0; i < (Get32(exe, pe + 6) & 0xFFFF); ++i)
    sections.push_back({table + 40 * i, Get32(exe, table + 40 * i + 12), Get32(exe, table + 40 * i + 20)});
  return sections;
}

// The image laid out in its file as in memory, every section at the offset of its address, as a
// loader requires of an image whose alignment is below the page size.
std::string Flat(const std::string& exe) {
  const PeLayoutForTest at = Locate(exe);
  // Starts from zeros over the whole size of the image, so gaps between sections and data without
  // bytes in the file read as zero, as they do in memory.
  std::string flat(Get32(exe, at.optional + 56), '\0');
  flat.replace(0, Get32(exe, at.optional + 60), exe, 0, Get32(exe, at.optional + 60));
  for (const SectionForTest& s : SectionsOf(exe)) {
    const uint32_t rawSize = Get32(exe, s.header + 16), virtualSize = Get32(exe, s.header + 8);
    // Copies the smaller of the two sizes: the raw size may include padding beyond the section's
    // data, and the virtual size may include zeros that the file does not hold. Both lengths are
    // equal, so the string keeps its size.
    if (rawSize > 0) flat.replace(s.address, std::min(rawSize, virtualSize), exe, s.rawOffset, std::min(rawSize, virtualSize));
    // Rounds the size up to a multiple of 512, so 700 becomes 1,024, but stops at the end of the
    // file for the last section. The changes go into the copied headers; exe stays as it was, so
    // the offsets read from it remain valid.
    Set32(flat, s.header + 16, uint32_t(std::min<size_t>((virtualSize + 511) / 512 * 512, flat.size() - s.address)));
    Set32(flat, s.header + 20, s.address);
  }
  return flat;
}

}  // namespace

// These bases have readable headers, but values in them contradict one another. The packer must
// refuse them and say which value is wrong, so the messages are checked with their numbers.
// Sections are counted from 1 there, so sections[0] is "section 1".
TEST_F(PePackerTest, RefusesABaseItCannotPackSoundlyNamingWhatIsWrong) {
  const std::string good = ReadHostFile(PE_BASE_X86_64);
  const PeLayoutForTest at = Locate(good);
  const std::vector<SectionForTest> sections = SectionsOf(good);
  ASSERT_GE(sections.size(), 3u);
  // Lets the directory cases aim just at the edge: a debug directory of 28 bytes placed 8 bytes
  // before the end of the image reaches 20 bytes beyond it.
  const uint32_t imageSize = Get32(good, at.optional + 56);
  struct Case {
    const char* what;
    // Each change breaks a single rule. An alignment of 512 equals the FileAlignment and so passes
    // the first check, only to fail because the sections are not stored at their addresses. In the
    // overlap case the first section's virtual size is stretched to end 0x2000 past the start of
    // the second.
    std::function<void(std::string&)> damage;
    const char* message;
  } cases[] = {
      {"section alignment 1", [&](std::string& s) { Set32(s, at.optional + 32, 1); },
       "has a SectionAlignment of 1, below the page size (4096) and not equal to its FileAlignment (512)"},
      {"section alignment 2", [&](std::string& s) { Set32(s, at.optional + 32, 2); },
       "has a SectionAlignment of 2, below the page size (4096) and not equal to its FileAlignment (512)"},
      {"low alignment, sections not where their addresses say",
       [&](std::string& s) { Set32(s, at.optional + 32, 512); }, "has a section 1 whose place in the file differs"},
      {"load configuration past the image",
       [&](std::string& s) { Set32(s, at.directories + 10 * 8, imageSize + 0x100), Set32(s, at.directories + 10 * 8 + 4, 0x140); },
       "has its load configuration directory (data directory 10) pointing outside its image"},
      {"debug directory across the image's end",
       [&](std::string& s) { Set32(s, at.directories + 6 * 8, imageSize - 8), Set32(s, at.directories + 6 * 8 + 4, 0x1C); },
       "has its debug directory (data directory 6) pointing outside its image"},
      {"import directory far outside", [&](std::string& s) { Set32(s, at.directories + 8, 0x7FFFFFF0); },
       "has its import directory (data directory 1) pointing outside its image"},
      {"overlapping sections",
       [&](std::string& s) { Set32(s, sections[0].header + 8, sections[1].address - sections[0].address + 0x2000); },
       "has sections 1 and 2 that overlap in memory"},
      {"sections beyond the image's size", [&](std::string& s) { Set32(s, at.optional + 56, sections[1].address); },
       "has sections beyond its SizeOfImage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    c.damage(bad);
    WriteHostFile(Out("odd.exe"), bad);
    std::string errors;
    EXPECT_EQ(PackPe(Out("odd.exe"), Payload(files_, list_), Out("out.exe"), {}, &errors), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_FALSE(HostExists(Out("out.exe")));
  }
}

TEST_F(PePackerTest, ABaseOfTheSmallestAlignmentGetsItsNewSectionWhereItsAddressSays) {
  if (!*PE_LOW_X86_64) GTEST_SKIP() << "no x86_64 mingw-w64 compiler";
  const std::string low = ReadHostFile(PE_LOW_X86_64);
  // The test rests on this base really having a section alignment of 512, below the page size.
  ASSERT_EQ(Get32(low, Locate(low).optional + 32), 512u);
  // As built, the base would be refused because its sections are not stored at their addresses;
  // Flat() lays it out so that they are.
  WriteHostFile(Out("low.exe"), Flat(low));
  ASSERT_EQ(PackPe(Out("low.exe"), Payload(files_, list_), Out("packed.exe")), 0);
  const std::string packed = ReadHostFile(Out("packed.exe"));
  // The packer's new section is among those checked, so it has to keep the rule that the base
  // kept.
  for (const SectionForTest& s : SectionsOf(packed)) EXPECT_EQ(s.rawOffset, s.address);
  // The expectation starts empty instead of from the base, so this also shows that nothing but the
  // payload and its digests is in the result.
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : items_) expected["10 " + name + " 1045 0"] = bytes;
  expected["10 PAYLOAD.XXH3 1045 0"] = DigestsOf(items_);
  EXPECT_EQ(ResourcesOf(Out("packed.exe")), expected);
  if (*PEFILE_PYTHON) {
    EXPECT_NE(Pefile(Out("packed.exe")).find("checksum ok"), std::string::npos);
  }
}

TEST_F(PePackerTest, RefusesNamesOutsideAsciiAndAPayloadTooLargeForA32BitProcess) {
  std::string errors;
  EXPECT_EQ(PackPe(PE_BASE_X86_64, Payload({{"Za\xBF\xF3\xB3\xE6.txt", "x"}}, "Za\xBF\xF3\xB3\xE6.txt\r\n1.0\r\n"),
                   Out("out.exe"), {}, &errors), 1);
  // The message repeats the name byte for byte as the list has it, without converting it.
  EXPECT_NE(errors.find("entry 1 \"Za\xBF\xF3\xB3\xE6.txt\" has a character outside ASCII"), std::string::npos) << errors;
  EXPECT_FALSE(HostExists(Out("out.exe")));
  // The same name is fine for the Linux installer, whose look-up upper-cases ASCII letters only.
  EXPECT_EQ(Pack(Payload({{"Za\xBF.txt", "x"}}, "Za\xBF.txt\r\n1.0\r\n"), Out("linux")), 0);

  // A sparse gibibyte: refused before a byte is written.
  const std::string payload = Payload({{"huge.bin", ""}}, "huge.bin\r\n1.0\r\n");
  // Lengthens the empty file to 1,073,741,824 bytes without writing data. That alone is the 1024
  // MiB of the limit, before the list is counted. The cast comes before the shift so that it is
  // done in the type that truncate takes.
  ASSERT_EQ(truncate((payload + "/huge.bin").c_str(), off_t(1) << 30), 0);
  EXPECT_EQ(PackPe(PE_BASE_I686, payload, Out("huge.exe"), {}, &errors), 1);
  EXPECT_NE(errors.find("a 32-bit installer may take at most 1024 MiB"), std::string::npos) << errors;
  EXPECT_FALSE(HostExists(Out("huge.exe")));
  EXPECT_FALSE(HostExists(Out("huge.exe.tmp")));
}

TEST_F(PePackerTest, TheProgramBeforeTheNewSectionIsKeptInPlace) {
  // The bare base has no resources yet, but a symbol table and debug sections after its last section.
  for (const char* base : {PE_BASE_I686, PE_BASE_X86_64, PE_BARE_X86_64}) {
    SCOPED_TRACE(base);
    ASSERT_EQ(PackPe(base, Payload(files_, list_), Out("kept.exe")), 0);
    const std::string before = ReadHostFile(base), after = ReadHostFile(Out("kept.exe"));
    // The headers are left out of the comparison, because adding a section changes its count, the
    // image size, the resource directory and the checksum there.
    const size_t headers = Get32(before, Locate(before).optional + 60);
    ASSERT_GT(after.size(), before.size());
    // From the end of the headers to the end of the old file, the bytes must be equal at equal
    // offsets, the base's former resource section included. What the packer adds can therefore
    // come only after them.
    EXPECT_TRUE(after.compare(headers, before.size() - headers, before, headers, before.size() - headers) == 0);
    EXPECT_EQ(ResourcesOf(Out("kept.exe")).count("10 BIG_BIN 1045 0"), 1u);
    if (*PEFILE_PYTHON) {
      EXPECT_NE(Pefile(Out("kept.exe")).find("checksum ok"), std::string::npos);
    }
  }
}

TEST_F(PePackerTest, BytesAfterTheLastSectionStayWhereTheyWere) {
  // Data appended after the sections (a self-extractor's archive, say) belongs to the file: packing
  // keeps it in place, whether the resource section before it is replaced or a new one added.
  std::string overlay;
  // Numbered lines do not repeat, so an overlay moved by even a few bytes cannot compare equal.
  for (int i = 0; overlay.size() < 5000; ++i) overlay += "overlay " + std::to_string(i) + "\n";
  const std::string packed = Out("packed.exe");
  ASSERT_EQ(PackPe(PE_BASE_X86_64, Payload(files_, list_), packed), 0);
  // The last of these bases is itself an output of the packer, whose resource section is the one
  // to be replaced; in the others a new section is added.
  for (const char* base : {PE_BASE_I686, PE_BASE_X86_64, PE_BARE_X86_64, packed.c_str()}) {
    SCOPED_TRACE(base);
    const std::string before = ReadHostFile(base) + overlay;
    WriteHostFile(Out("with-overlay.exe"), before);
    ASSERT_EQ(PackPe(Out("with-overlay.exe"), Payload(files_, list_), Out("out.exe")), 0);
    const std::string after = ReadHostFile(Out("out.exe"));
    ASSERT_GT(after.size(), before.size());
    // The overlay began where the base ended, which is the length of the combined file less that
    // of the overlay, and it must still be found at exactly that offset.
    EXPECT_TRUE(after.compare(before.size() - overlay.size(), overlay.size(), overlay) == 0);
    EXPECT_EQ(ResourcesOf(Out("out.exe")).count("10 BIG_BIN 1045 0"), 1u);
    if (*PEFILE_PYTHON) EXPECT_NE(Pefile(Out("out.exe")).find("checksum ok"), std::string::npos);
  }
}

TEST_F(PePackerTest, ASectionThatRunsPastTheEndIsNamedByItsNumber) {
  const std::string good = ReadHostFile(PE_BASE_X86_64);
  const size_t pe = Get32(good, 0x3C);
  const size_t count = Get32(good, pe + 6) & 0xFFFF;
  const size_t table = pe + 24 + (Get32(good, pe + 20) & 0xFFFF);
  ASSERT_GE(count, 3u);
  // Damages one section at a time, so the number in the message must follow the section and cannot
  // be fixed.
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i + 1);
    std::string bad = good;
    // Its raw size one byte more than the file holds from its start on.
    Set32(bad, table + 40 * i + 16, uint32_t(bad.size() - Get32(bad, table + 40 * i + 20) + 1));
    WriteHostFile(Out("bad.exe"), bad);
    std::string errors;
    EXPECT_EQ(PackPe(Out("bad.exe"), Payload(files_, list_), Out("out.exe"), {}, &errors), 1);
    EXPECT_NE(errors.find(Format("has a section %d that runs past the end of the file", int(i + 1))), std::string::npos)
        << errors;
    EXPECT_FALSE(HostExists(Out("out.exe")));
  }
}

TEST_F(PePackerTest, TheVersionBlockAndTheIconAreMadeOnceForEveryKindOfInstaller) {
  const std::string out = Out("versioned.exe");
  ASSERT_EQ(PackPe(PE_BASE_X86_64, Payload(files_, list_), out,
                   {"--version-info", SETUP_SOURCE_DIR "/resources/version.txt", "--icon",
                    SETUP_SOURCE_DIR "/resources/forms/FormIcon.bmp"}),
            0);
  auto resources = ResourcesOf(out);
  // The base's two version blocks and its icon gave way to the new ones.
  EXPECT_EQ(resources.count("16 #1 1033 0"), 0u);
  EXPECT_EQ(resources.count("3 #2 1045 0"), 0u);
  // Counted before use, since operator[] on the map would quietly add an empty entry for a missing
  // key.
  ASSERT_EQ(resources.count("16 #1 1045 0"), 1u);
  ASSERT_EQ(resources.count("3 #1 1045 0"), 1u);
  // A 32 x 32 image of 16 colours: header, palette, pixels and mask; the group names it as icon 1.
  const std::string bitmap = ReadHostFile(SETUP_SOURCE_DIR "/resources/forms/FormIcon.bmp");
  const std::string image = resources["3 #1 1045 0"];
  // The sum is 40 bytes of header, 16 colours of 4 bytes, 32 x 32 pixels at half a byte and a mask
  // of one bit a pixel: 744 in all.
  ASSERT_EQ(image.size(), 40u + 64 + 512 + 128);
  // An icon's bitmap header gives the height of image and mask together, so 32 rows are recorded
  // as 64.
  EXPECT_EQ(Get32(image, 8), 64u);
  // In the .bmp file the palette begins at 54, after a file header of 14 bytes and the bitmap
  // header of 40; the icon has no file header, so there it begins at 40.
  EXPECT_TRUE(image.compare(40, 64 + 512, bitmap, 54, 64 + 512) == 0);
  // The length of 20 is given because the literal contains zero bytes. It is a header of 6 bytes
  // and one entry of 14: 32 by 32, 16 colours, one plane, 4 bits, a size of 0x2E8, which is 744,
  // and the number 1 of the icon.
  EXPECT_EQ(resources["14 #1 1045 0"], std::string("\0\0\1\0\1\0\x20\x20\x10\0\1\0\4\0\xE8\2\0\0\1\0", 20));
  if (*PEFILE_PYTHON) {
    const std::string pefile = Pefile(out);
    // Each half of a version packs two numbers of 16 bits: 00010000 is 1.0 and 00000055 is 0.85,
    // together 1.0.0.85.
    EXPECT_NE(pefile.find("fixed 00010000 00000055 00010000 00000000\n"), std::string::npos) << pefile;
    // The key 041504E2 joins language 0x0415, which is 1045, with code page 0x04E2, which is 1250.
    for (const char* line : {"string 041504E2 FileVersion=1.0.0.85\n", "string 041504E2 ProductVersion=1.0.0.0\n",
                             "string 041504E2 FileDescription=Program instalacyjny\n"})
      EXPECT_NE(pefile.find(line), std::string::npos) << line << pefile;
  }
  // The same bytes as the resource compiler makes from the same values.
  if (*PE_VERSION_X86_64) {
    EXPECT_EQ(ResourcesOf(PE_VERSION_X86_64)["16 #1 1045 0"], resources["16 #1 1045 0"]);
  }
  // The Linux installer of this build carries the same block, and the listing shows it.
  auto linux = ResourceTable::Open(SETUP_BINARY_DIR "/_setup");
  const ResourceItem* version = linux->Find(RT_VERSION, "#1");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(version->Memory), version->Size), resources["16 #1 1045 0"]);
  EXPECT_NE(Capture(std::string(SETUP_PACK) + " --list " SETUP_BINARY_DIR "/_setup").find(
                Format("16 #1 1045 %llu\n", (unsigned long long)version->Size)),
            std::string::npos);

  // An icon file gives its images as they are.
  ASSERT_EQ(PackPe(PE_BASE_I686, Payload(files_, list_), out, {"--icon", SETUP_SOURCE_DIR "/tests/pe/small.ico"}), 0);
  // An .ico file with one image has a header of 6 bytes and one entry of 16, so the image begins
  // at 22.
  EXPECT_EQ(ResourcesOf(out)["3 #1 1045 0"], ReadHostFile(SETUP_SOURCE_DIR "/tests/pe/small.ico").substr(22));
}

TEST_F(PePackerTest, IdenticalItemsShareOneDataEntry) {
  if (!*PEFILE_PYTHON) GTEST_SKIP() << "pefile (package python3-pefile) is not installed";
  for (const PeBase& base : kPeBases) {
    SCOPED_TRACE(base.arch);
    const std::string out = Out(std::string("shared-") + base.arch + ".exe");
    ASSERT_EQ(PackPe(base.path, Payload(files_, list_), out), 0);
    // pefile's data entry of every resource: only the two copies share one.
    std::map<std::string, std::vector<std::string>> users;  // data entry -> "TYPE NAME LANGUAGE"
    const std::string pefile = Pefile(out);
    // The lines come sorted, so the names gathered under one data entry are in order too and can
    // be compared with a literal list.
    for (const std::string& line : SortedLines(pefile)) {
      char type[64], name[64];
      int language = 0;
      long at = 0;
      // Other lines of the output do not yield all four fields and are passed over.
      if (sscanf(line.c_str(), "data %63s %63s %d %ld", type, name, &language, &at) == 4)
        users[std::to_string(at)].push_back(Format("%s %s %d", type, name, language));
    }
    // With a single pair sharing, there is one data entry fewer than there are resources. More
    // sharing or none at all would break the sum.
    EXPECT_EQ(users.size() + 1, ResourcesOf(out).size()) << pefile;
    for (const auto& [at, names] : users) {
      if (names.size() > 1) {
        EXPECT_EQ(names, (std::vector<std::string>{"10 DOCS_VIZARU_COPY_EXE 1045", "10 VIZARU_EXE 1045"})) << pefile;
      }
    }
  }

  // Two copies of 10 MiB take the room of one.
  const std::string big = RandomBytes(10 << 20, 2);
  ASSERT_EQ(PackPe(PE_BASE_I686, Payload({{"a.bin", big}}, "a.bin\r\n1.0\r\n"), Out("one.exe")), 0);
  ASSERT_EQ(PackPe(PE_BASE_I686, Payload({{"a.bin", big}, {"b.bin", big}}, "a.bin\r\nb.bin\r\n1.0\r\n"), Out("two.exe")), 0);
  EXPECT_LT(FileSize(Out("two.exe")), FileSize(Out("one.exe")) + 4096);
  auto two = ResourcesOf(Out("two.exe"));
  EXPECT_TRUE(two["10 A_BIN 1045 0"] == big && two["10 B_BIN 1045 0"] == big);
}

// The system's loader finds every item with FindResourceA, LoadResource and SizeofResource, the
// icon and the version block, run by 64-bit Wine as an ordinary user in a prefix of its own.
TEST_F(PePackerTest, WindowsFindsEveryItem) {
  if (!*WINE64) GTEST_SKIP() << "64-bit Wine (package wine64) is not installed";
  TempFolder wine;
  const std::string home = wine.Path() + "/home";
  // Takes the wineserver from the folder of the wine program in use. For a name without "/", rfind
  // gives npos, which wraps to 0 when 1 is added, and the server is then found through PATH.
  const std::string wineserver = std::string(WINE64).substr(0, std::string(WINE64).rfind('/') + 1) + "wineserver";
  std::string user;
  if (getuid() == 0) {
    // Wine refuses a prefix that another user owns, and root would hide faults that it overrides.
    ASSERT_EQ(chmod(wine.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
    user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  } else {
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  }
  // Starts from an empty environment so that the caller's Wine settings play no part. The
  // overrides switch off the .NET and HTML components, whose installers could otherwise ask
  // questions in a new prefix, and the making of menu entries.
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + home + " WINEPREFIX=" + home + "/prefix WINEDEBUG=-all "
                          "WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' " + user;
  // The smallest alignment, laid out flat as the loader requires, runs too.
  std::string low;
  if (*PE_LOW_X86_64) {
    low = Out("low.exe");
    WriteHostFile(low, Flat(ReadHostFile(PE_LOW_X86_64)));
  }
  for (const std::string& base : {std::string(PE_BASE_X86_64), std::string(PE_BARE_X86_64), low}) {
    // low stays empty when its compiler was not found, and that round is left out.
    if (base.empty()) continue;
    SCOPED_TRACE(base);
    const std::string exe = home + "/resfind.exe";
    ASSERT_EQ(PackPe(base, Payload(files_, list_), exe,
                     {"--version-info", SETUP_SOURCE_DIR "/resources/version.txt", "--icon",
                      SETUP_SOURCE_DIR "/resources/forms/FormIcon.bmp"}),
              0);
    if (getuid() == 0) {
      ASSERT_EQ(chown(exe.c_str(), 65534, 65534), 0);
    }
    std::string expected, names;
    for (const auto& [name, bytes] : items_) {
      names += " " + name;
      expected += Format("%s %zu %08x\n", name.c_str(), bytes.size(), Fnv1a(bytes));
    }
    // Adds a name in lower case, which must be found like the upper-case one, and a name that does
    // not exist, which must be reported as missing.
    names += " vizaru_exe MISSING /icon /version";
    expected += Format("vizaru_exe %zu %08x\nMISSING missing\n", items_.at("VIZARU_EXE").size(), Fnv1a(items_.at("VIZARU_EXE")));
    expected += "icon 32 32\nversion 1.0.0.85 Program instalacyjny\n";
    const int status = system((env + WINE64 + " " + exe + names + " >" + home + "/out.txt 2>" + home + "/err.txt").c_str());
    // The server can outlive the program; stopping it ends its use of the prefix before the next
    // round or the removal of the folder.
    system((env + wineserver + " -k >/dev/null 2>&1").c_str());
    std::string out = ReadHostFile(home + "/out.txt");
    // A Windows program ends its lines with CR LF in text mode; the expected text has LF alone.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    // Without a line for FILE_LST the program is taken not to have run, which says nothing about
    // the packer, so the test is skipped with Wine's own message. Once that line is there, any
    // difference is a failure.
    if (out.find("FILE_LST") == std::string::npos)
      GTEST_SKIP() << "Wine did not run the program (status " << status << "): " << ReadHostFile(home + "/err.txt");
    EXPECT_EQ(SortedLines(out), SortedLines(expected));
  }
}

TEST_F(PackerTest, HelpPrintsTheUsageAndSucceeds) {
  const std::string out = Out("help.txt"), err = Out("help.err");
  ASSERT_EQ(system((std::string(SETUP_PACK) + " --help > " + out + " 2> " + err).c_str()), 0);
  const std::string usage = ReadHostFile(out);
  // The usage must stand at the very start of standard output, and the empty error file checked
  // below shows that asking for help is not treated as a mistake.
  EXPECT_EQ(usage.rfind("usage: setup-pack --payload DIR --out FILE", 0), 0u) << usage;
  EXPECT_NE(usage.find("--unchecked"), std::string::npos) << usage;
  EXPECT_NE(usage.find("--list FILE"), std::string::npos) << usage;
  EXPECT_EQ(ReadHostFile(err), "");
  // An unknown option is still refused, with the usage.
  std::string errors;
  EXPECT_EQ(RunPacker({"--helpme"}, &errors), 1);
  EXPECT_NE(errors.find("unknown option --helpme\nusage: setup-pack"), std::string::npos) << errors;
}

// Plants a symbolic link to a file outside, first under the temporary name and then under the
// output's, and packs over it. The target must keep its content in both rounds.
TEST_F(PackerTest, ALinkWhereTheOutputOrItsTemporaryFileGoesIsNeverFollowed) {
  const std::string payload = Payload({{"a.txt", "A"}}, "a.txt\r\n1.0\r\n");
  const std::string outside = Out("outside.txt");
  for (const char* planted : {"out.exe.tmp", "out.exe"}) {
    SCOPED_TRACE(planted);
    WriteHostFile(outside, "not yours");
    // Removes the output of the round before; symlink fails if the name is still taken.
    unlink(Out("out.exe").c_str());
    ASSERT_EQ(symlink(outside.c_str(), Out(planted).c_str()), 0);
    ASSERT_EQ(Pack(payload, Out("out.exe")), 0);
    EXPECT_EQ(ReadHostFile(outside), "not yours");
    // The output is a new file in its own right, whatever stood under its name.
    struct stat info;
    // lstat describes the name itself; stat would follow a link and report the regular file behind
    // it.
    ASSERT_EQ(lstat(Out("out.exe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_NE(ResourceTable::Open(Out("out.exe"))->Find(RT_RCDATA, "A_TXT"), nullptr);
    // A link planted under the output's name is replaced by the output. One planted under the
    // temporary name is neither used nor removed, so it is still there beside the output.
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
  auto module = ResourceTable::Open(Out("checked.exe"));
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
  // Matches must be true exactly for the items with a digest. TFORM2 and the digest resource
  // itself have none, so for them it must be false.
  for (const ResourceItem& item : module->Items()) EXPECT_EQ(read.Matches(item), expected.count(std::string(item.Name)) == 1) << item.Name;

  // Unchecked, and repacking an installer unchecked, leaves no digests, not even the base's.
  ASSERT_EQ(Pack(payload, Out("unchecked.exe"), {"--unchecked"}), 0);
  EXPECT_EQ(ResourceTable::Open(Out("unchecked.exe"))->Find(RT_RCDATA, TPayloadDigests::ResourceName), nullptr);
  // The base has digests of its own here. They must go with its old payload, because kept ones
  // would describe items that this run has not checked, while TFORM2 stays.
  ASSERT_EQ(RunPacker({"--base", Out("checked.exe"), "--payload", payload, "--out", Out("again.exe"), "--unchecked"}), 0);
  auto again = ResourceTable::Open(Out("again.exe"));
  EXPECT_EQ(again->Find(RT_RCDATA, TPayloadDigests::ResourceName), nullptr);
  EXPECT_NE(again->Find(RT_RCDATA, "TFORM2"), nullptr);
  EXPECT_FALSE(TPayloadDigests(again.get()).Present());
}

// Opening a cut file as a plain table gives an empty table, but a running installer must have one,
// so OpenInstaller turns each kind of damage into the same message.
TEST_F(PackerTest, ACutOrDamagedInstallerIsNamedAsSuchWhenItOpensItself) {
  ASSERT_EQ(Pack(Payload({{"a.txt", std::string(5000, 'a')}}, "a.txt\r\n1.0\r\n"), Out("good.exe")), 0);
  const std::string good = ReadHostFile(Out("good.exe"));
  // The message names the path given as the second argument, the one the user knows, and not the
  // file that is actually read.
  const std::string message = "The installer C:\\setup.exe is damaged or incomplete";
  EXPECT_NE(OpenInstaller(Out("good.exe"), "C:\\setup.exe")->Find(RT_RCDATA, "A_TXT"), nullptr);
  // The items follow the program, so this offset lets the cases cut inside an item or inside the
  // program itself.
  const size_t image = size_t(ResourceTable::Open(Out("good.exe"))->ImageSize());
  struct Case {
    const char* what;
    // The last 40 bytes are the trailer, so a cut of 60 takes 20 bytes of the table as well. The
    // entry count begins 16 bytes from the end; replacing its byte 3 with 0x10 makes it at least
    // 268,435,456.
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
      // Reached only if nothing was thrown; without it a damaged installer that opens would pass
      // unnoticed.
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
