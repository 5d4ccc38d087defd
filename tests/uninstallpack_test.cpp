// The packer's --uninstall option: what it refuses, the two resources it adds to both kinds of
// installer (checked by digest, stored once when their bytes are another item's), and an earlier
// uninstaller of a base replaced with its payload.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "packer/PeImage.h"
#include "platform/posix/ResourceTable.h"
#include "tests/support/TestSupport.h"
#include "tools/PayloadDigests.h"
#include "tools/UninstallWriter.h"

using namespace testing_support;

namespace {

const std::string kBare = SETUP_BINARY_DIR "/setup-bare";

class UninstallPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    payload_ = WritePayload(dir_.Path() + "/payload", {{"VizarU.exe", "program"}, {"Docs\\a.txt", "a"}},
                            "VizarU.exe\r\nDocs\\a.txt\r\n1.2\r\n");
    // A program of the host's machine as far as the packer looks: the ELF header of the base.
    program_ = dir_.Path() + "/setup-uninstall";
    // The first 64 bytes are a complete 64-bit ELF header, which names the format and the machine.
    // Plain text follows, so the result can be packed and compared but not run.
    WriteHostFile(program_, ReadHostFile(kBare).substr(0, 64) + "an uninstall program");
  }
  // The row's own options come after the three fixed ones. Returns the packer's exit status, and
  // errors may be null when the text does not matter.
  int Pack(const std::string& base, const std::string& payload, const std::string& out, std::vector<std::string> extra,
           std::string* errors = nullptr) {
    std::vector<std::string> args = {"--base", base, "--payload", payload, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPacker(args, errors);
  }
  std::string Out(const std::string& name) const { return dir_.Path() + "/" + name; }
  TempFolder dir_;
  std::string payload_, program_;
};

TEST_F(UninstallPackTest, RefusesWhatCannotBeInstalledOrRegisteredSoundly) {
  // Spelled in another case than the uninstaller's own uninstall.exe, because Windows file names
  // that differ only in case are the same file. The payload with Uninstall.Dat does the same for
  // the record.
  const std::string elsewhere = WritePayload(dir_.Path() + "/own", {{"UNINSTALL.exe", "x"}}, "UNINSTALL.exe\r\n1\r\n");
  // The uninstall record separates its fields with TABs, so a path that holds one could not be
  // written to it.
  const std::string tabbed = WritePayload(dir_.Path() + "/tab", {{"a\tb.txt", "x"}}, "a\tb.txt\r\n1\r\n");
  const std::string record = WritePayload(dir_.Path() + "/dat", {{"Uninstall.Dat", "x"}}, "Uninstall.Dat\r\n1\r\n");
  const std::string text = dir_.Path() + "/text.txt";
  WriteHostFile(text, "not a program");
  struct Case {
    std::vector<std::string> args;
    std::string payload;
    std::string message;  // a part of the refusal
  };
  // The name of 256 letters is one more than the 255 allowed. The two bytes C3 A9 are a single
  // letter in UTF-8, and both lie outside ASCII.
  const std::vector<Case> cases = {
      {{"--uninstall", ""}, payload_, "display name that is not empty"},
      {{"--uninstall", "Ravok\\VizarU"}, payload_, "separates registry keys"},
      {{"--uninstall", "Viz\tarU"}, payload_, "control character"},
      {{"--uninstall", "Vizar\x7F"}, payload_, "control character"},
      {{"--uninstall", "Wizard \xC3\xA9"}, payload_, "outside ASCII"},
      {{"--uninstall", std::string(256, 'v')}, payload_, "longer than 255"},
      {{"--uninstaller", "x"}, payload_, "--uninstaller needs --uninstall"},
      {{"--uninstall", "VizarU", "--uninstaller", dir_.Path() + "/missing"}, payload_, "cannot be read"},
      {{"--uninstall", "VizarU", "--uninstaller", text}, payload_, "is not a Linux program"},
      {{"--uninstall", "VizarU", "--uninstaller", program_}, elsewhere, "uninstaller's own uninstall.exe"},
      {{"--uninstall", "VizarU", "--uninstaller", program_}, record, "uninstaller's own uninstall.dat"},
      {{"--uninstall", "VizarU", "--uninstaller", program_}, tabbed, "holds a TAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.payload);
    std::string errors;
    EXPECT_EQ(Pack(kBare, c.payload, Out("out"), c.args, &errors), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    // A refusal must leave no output behind. The rows share one output name, so the pack that
    // succeeds has to stay after this loop.
    EXPECT_FALSE(HostExists(Out("out")));
  }
  // The same payloads pack without the option.
  EXPECT_EQ(Pack(kBare, elsewhere, Out("out"), {}), 0);
}

TEST_F(UninstallPackTest, CarriesTheProgramAndItsSettingsCheckedAndStoredOnce) {
  // A payload file with the program's bytes shares its copy.
  const std::string payload = WritePayload(dir_.Path() + "/same", {{"tool.bin", ReadHostFile(program_)}}, "tool.bin\r\n1\r\n");
  ASSERT_EQ(Pack(kBare, payload, Out("with"), {"--uninstall", "VizarU 1.0 (Ravok)", "--uninstaller", program_}), 0);
  const auto module = ResourceTable::Open(Out("with"));
  const ResourceItem* program = module->Find(RT_RCDATA, TUninstallWriter::ProgramResource);
  const ResourceItem* settings = module->Find(RT_RCDATA, TUninstallWriter::SettingsResource);
  // The payload file tool.bin is stored under its name in capitals with the dot turned into an
  // underscore.
  const ResourceItem* tool = module->Find(RT_RCDATA, "TOOL_BIN");
  ASSERT_TRUE(program && settings && tool);
  // Resource bytes do not end in a NUL, so the text is built from the pointer and the size.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(program->Memory), program->Size), ReadHostFile(program_));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings->Memory), settings->Size), "DisplayName=VizarU 1.0 (Ravok)\r\n");
  // Two resources with the same offset share one stored copy, which equal contents alone would not
  // show.
  EXPECT_EQ(module->OffsetOf(*program), module->OffsetOf(*tool));
  const TPayloadDigests digests(module.get());
  EXPECT_TRUE(digests.Matches(*program));
  EXPECT_TRUE(digests.Matches(*settings));

  // Repacked without the option, the earlier uninstaller goes with the earlier payload: the
  // installer is the one packed from a base that never had one.
  ASSERT_EQ(Pack(kBare, payload, Out("without"), {}), 0);
  ASSERT_EQ(Pack(Out("with"), payload_, Out("again-with"), {}), 0);
  ASSERT_EQ(Pack(Out("without"), payload_, Out("again-without"), {}), 0);
  // Both bases hold the same payload and differ only in the option. If a program, a setting or a
  // digest of the old uninstaller were left over, the two results would differ.
  EXPECT_EQ(ReadHostFile(Out("again-with")), ReadHostFile(Out("again-without")));
  EXPECT_EQ(ResourceTable::Open(Out("again-with"))->Find(RT_RCDATA, TUninstallWriter::ProgramResource), nullptr);
}

TEST_F(UninstallPackTest, TheDefaultProgramIsTheOneBesideThePackerOrBesideAWindowsBase) {
  std::string errors;
  // Keeps the packer's path up to and including its last slash and adds the program's name.
  // Without a slash rfind gives npos, npos + 1 wraps to 0, and the bare name is left.
  const std::string beside = std::string(SETUP_PACK).substr(0, std::string(SETUP_PACK).rfind('/') + 1) + "setup-uninstall";
  const int status = Pack(kBare, payload_, Out("default"), {"--uninstall", "VizarU"}, &errors);
  // The program may or may not have been built beside the packer. Without it the pack must fail
  // and name the path it looked for.
  if (HostExists(beside)) {
    ASSERT_EQ(status, 0) << errors;
    const auto module = ResourceTable::Open(Out("default"));
    const ResourceItem* program = module->Find(RT_RCDATA, TUninstallWriter::ProgramResource);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->Size, ReadHostFile(beside).size());
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find(beside), std::string::npos) << errors;
  }
  // An empty path means that there is no Windows base to test with. The Linux part above has
  // already been checked by then.
  if (!*PE_BASE_X86_64) return;
  // A Windows base looks for uninstall.exe in its own folder.
  const std::string base = Out("base.exe");
  // The base is copied to the test's own folder, so that the test decides whether an uninstall.exe
  // lies beside it.
  WriteHostFile(base, ReadHostFile(PE_BASE_X86_64));
  EXPECT_EQ(Pack(base, payload_, Out("win.exe"), {"--uninstall", "VizarU"}, &errors), 1);
  EXPECT_NE(errors.find(Out("uninstall.exe")), std::string::npos) << errors;
  WriteHostFile(Out("uninstall.exe"), ReadHostFile(PE_BARE_X86_64));
  EXPECT_EQ(Pack(base, payload_, Out("win.exe"), {"--uninstall", "VizarU"}, &errors), 0) << errors;
}

TEST_F(UninstallPackTest, AWindowsInstallerCarriesAProgramOfItsOwnMachineOnly) {
  if (!*PE_BASE_X86_64 || !*PE_BASE_I686 || !*PE_BARE_X86_64) GTEST_SKIP() << "no mingw-w64 compilers";
  struct Case {
    const char* base;
    const char* program;
    bool packs;
  };
  // Only the first pair matches. The others mix 32 and 64 bits in both directions and Linux with
  // Windows in both directions.
  const Case cases[] = {
      {PE_BASE_X86_64, PE_BARE_X86_64, true},
      {PE_BASE_I686, PE_BARE_X86_64, false},
      {PE_BASE_X86_64, PE_BASE_I686, false},
      {PE_BASE_X86_64, SETUP_BINARY_DIR "/setup-bare", false},
      {SETUP_BINARY_DIR "/setup-bare", PE_BARE_X86_64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " with " + c.program);
    std::string errors;
    const std::string out = Out("win.exe");
    // The rows share one output name. With the earlier result removed, the image opened below can
    // only come from this row's pack.
    std::remove(out.c_str());
    ASSERT_EQ(Pack(c.base, payload_, out, {"--uninstall", "VizarU", "--uninstaller", c.program}, &errors), c.packs ? 0 : 1)
        << errors;
    if (!c.packs) {
      EXPECT_NE(errors.find("is not a"), std::string::npos) << errors;
      continue;
    }
    std::string fault;
    const auto image = PeImage::Open(out, &fault);
    ASSERT_TRUE(image) << fault;
    std::map<std::string, std::string> found;
    for (const PeResource& r : image->Resources())
      if (r.Type == PeResourceId::Of(RT_RCDATA) && r.Language == 1045)
        found[r.Name.Display()] = std::string(reinterpret_cast<const char*>(r.Memory), r.Size);
    // A name that was not found gives an empty string from the map, so a missing resource fails
    // the comparison.
    EXPECT_EQ(found[TUninstallWriter::ProgramResource], ReadHostFile(c.program));
    EXPECT_EQ(found[TUninstallWriter::SettingsResource], "DisplayName=VizarU\r\n");
    // The blank before the name and the line end after it make sure that a whole name at the end
    // of a digest line is matched, not part of a longer one.
    EXPECT_NE(found[TPayloadDigests::ResourceName].find(" UNINSTALL.EXE\n"), std::string::npos);
    // An independent reader finds them too.
    if (*PEFILE_PYTHON) {
      std::string listing;
      // If the pipe cannot be opened the listing stays empty, and the two checks below fail
      // instead of being passed over.
      if (FILE* pipe = popen((std::string(PEFILE_PYTHON) + " " SETUP_SOURCE_DIR "/tests/pe/resources.py " + ShellQuote(out)).c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, n);
        pclose(pipe);
      }
      EXPECT_NE(listing.find(" UNINSTALL.EXE 1045 "), std::string::npos) << listing;
      EXPECT_NE(listing.find(" UNINSTALL.INI 1045 "), std::string::npos) << listing;
    }
  }
}

}  // namespace
