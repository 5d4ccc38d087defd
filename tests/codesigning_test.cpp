// Signing packed Windows installers with osslsigncode: a test CA and a code-signing certificate
// made with openssl, each kind of key, the signature checked against that CA, a byte changed after
// signing, repacking a signed file, and the failures, each leaving no output.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "packer/CodeSigning.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"

using namespace testing_support;

namespace {

std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int s = pclose(pipe);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

bool OnPath(const std::string& program) {
  int status = 0;
  Capture("command -v " + program, &status);
  return status == 0;
}

// Sets an environment variable (or removes it, for null) for the packer runs of one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = std::make_unique<std::string>(old);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::unique_ptr<std::string> old_;
};

// The resource lines of pefile's reading (resources.py), up to the checksum line.
std::string PefileResources(const std::string& exe) {
  const std::string all =
      Capture(std::string(PEFILE_PYTHON) + " " + SETUP_SOURCE_DIR "/tests/pe/resources.py " + ShellQuote(exe));
  return all.substr(0, all.find("checksum"));
}

struct PeBase {
  const char* arch;
  const char* path;
};
const PeBase kBases[] = {{"i686", PE_BASE_I686}, {"x86_64", PE_BASE_X86_64}};

const char* const kPassword = "correct horse 7";

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

class CodeSigningTest : public ::testing::Test {
 protected:
  // The test CA, a code-signing certificate it issued (its key plain, encrypted, and both in a
  // PKCS#12 file), the password in a file, and a key that belongs to no certificate here.
  static void SetUpTestSuite() {
    if (!OnPath("openssl") || !OnPath("osslsigncode") || !*PE_BASE_X86_64 || !*PE_BASE_I686) return;
    keys_ = new TempFolder;
    const std::string script = R"(set -e
      openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Setup Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign"
      openssl req -newkey rsa:2048 -nodes -keyout key.pem -out signer.csr -subj "/CN=Setup Test Signer"
      printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext.cnf
      openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cert.pem -days 30 -extfile ext.cnf
      printf '%s\n' "$PASSWORD" >password.txt
      printf 'not it\n' >wrong-password.txt
      openssl pkey -in key.pem -aes256 -passout file:password.txt -out key-encrypted.pem
      openssl pkcs12 -export -in cert.pem -inkey key.pem -passout file:password.txt -out signer.p12
      openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out other-key.pem)";
    int status = 0;
    const std::string out = Capture("cd " + ShellQuote(keys_->Path()) + " && PASSWORD=" + ShellQuote(kPassword) +
                                    " sh -c " + ShellQuote(script), &status);
    if (status != 0) {
      ADD_FAILURE() << "openssl could not make the test keys: " << out;
      delete keys_;
      keys_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
  }
  void SetUp() override {
    if (!*PE_BASE_X86_64 || !*PE_BASE_I686) GTEST_SKIP() << "no mingw-w64 compilers: install g++-mingw-w64-i686 and g++-mingw-w64-x86-64";
    if (!OnPath("osslsigncode") || !OnPath("openssl")) GTEST_SKIP() << "osslsigncode or openssl is not installed";
    if (!*PEFILE_PYTHON) GTEST_SKIP() << "pefile (package python3-pefile) is not installed";
    ASSERT_TRUE(keys_);
    payload_ = WritePayload(dir_.Path() + "/payload", {{"VizarU.exe", "MZ program"}, {"Docs\\read.txt", "help"}},
                            "VizarU.exe\r\nDocs\\read.txt\r\n1.0.85\r\n");
  }
  static std::string Key(const std::string& name) { return keys_->Path() + "/" + name; }
  std::string Out(const std::string& name) const { return dir_.Path() + "/" + name; }
  int Pack(const std::string& base, const std::string& out, const std::vector<std::string>& extra,
           std::string* errors = nullptr) {
    std::vector<std::string> args = {"--base", base, "--payload", payload_, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPacker(args, errors);
  }
  // osslsigncode's verdict against the test CA: its exit status and what it printed.
  static int Verify(const std::string& exe, std::string* output) {
    int status = 0;
    *output = Capture("osslsigncode verify -CAfile " + ShellQuote(Key("ca.pem")) + " -in " + ShellQuote(exe), &status);
    return status;
  }
  // Every name in the test folder but the payload: the output, a temporary file, a signing folder.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      if (entry.path().filename() != "payload") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static TempFolder* keys_;
  TempFolder dir_;
  std::string payload_;
};

TempFolder* CodeSigningTest::keys_ = nullptr;

TEST_F(CodeSigningTest, EachKindOfKeySignsAndTheSignatureHoldsUntilAByteChanges) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* environmentPassword;  // $SETUP_SIGN_PASSWORD, or null
  } cases[] = {
      {"PEM certificate and plain key", {"--sign", Key("cert.pem"), Key("key.pem")}, nullptr},
      {"encrypted key, password file",
       {"--sign", Key("cert.pem"), Key("key-encrypted.pem"), "--sign-password-file", Key("password.txt")}, nullptr},
      {"PKCS#12, password from the environment", {"--sign", Key("signer.p12")}, kPassword},
      // The file's password wins over the environment's.
      {"PKCS#12, password file over the environment",
       {"--sign-password-file", Key("password.txt"), "--sign", Key("signer.p12")}, "not it"},
  };
  const std::string versionFile = SETUP_SOURCE_DIR "/resources/version.txt";
  for (const PeBase& base : kBases) {
    const std::string unsigned_ = Out(std::string("unsigned-") + base.arch + ".exe");
    ASSERT_EQ(Pack(base.path, unsigned_, {"--version-info", versionFile}), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(base.arch) + ": " + c.what);
      ScopedVariable password(SigningPasswordVariable, c.environmentPassword);
      const std::string out = Out(std::string("signed-") + base.arch + ".exe");
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"--version-info", versionFile});
      std::string errors;
      ASSERT_EQ(Pack(base.path, out, options, &errors), 0) << errors;
      // No temporary file or signing folder is left beside the output.
      EXPECT_EQ(Written(), (std::vector<std::string>{std::string("signed-") + base.arch + ".exe",
                                                     std::string("unsigned-") + base.arch + ".exe"}));
      struct stat info;
      ASSERT_EQ(stat(out.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0755 & ~CurrentUmask());

      std::string verdict;
      EXPECT_EQ(Verify(out, &verdict), 0) << verdict;
      EXPECT_NE(verdict.find("Signature verification: ok"), std::string::npos) << verdict;
      EXPECT_NE(verdict.find("Message digest algorithm  : SHA256"), std::string::npos) << verdict;
      EXPECT_NE(verdict.find("Text description: Program instalacyjny"), std::string::npos) << verdict;
      EXPECT_NE(verdict.find("Timestamp is not available"), std::string::npos) << verdict;
      // The signature adds a certificate table and nothing else: every resource reads as unsigned.
      EXPECT_EQ(PefileResources(out), PefileResources(unsigned_));

      // Repacking a signed installer would break its signature, so the packer refuses it.
      EXPECT_EQ(Pack(out, Out("again.exe"), {}, &errors), 1);
      EXPECT_NE(errors.find("is signed"), std::string::npos) << errors;

      // One byte of a resource changed after signing: the signature no longer holds.
      std::string bytes = ReadHostFile(out);
      const size_t at = bytes.rfind("MZ program");
      ASSERT_NE(at, std::string::npos);
      bytes[at + 3] ^= 0x20;  // "MZ Program"
      WriteHostFile(out, bytes);
      EXPECT_NE(Verify(out, &verdict), 0) << verdict;
      unlink(out.c_str());
    }
    unlink(unsigned_.c_str());
  }
}

// The uninstall program that the install writes out is signed too: the copy carried in the
// installer verifies on its own, while the program it was made from stays as it was.
TEST_F(CodeSigningTest, TheCarriedUninstallProgramIsSignedBeforeItIsPacked) {
  for (const PeBase& base : kBases) {
    SCOPED_TRACE(base.arch);
    const std::string out = Out(std::string("uninst-") + base.arch + ".exe");
    const std::string before = ReadHostFile(base.path);
    std::string errors;
    ASSERT_EQ(Pack(base.path, out, {"--uninstall", "VizarU", "--uninstaller", base.path, "--sign", Key("cert.pem"), Key("key.pem")},
                   &errors),
              0)
        << errors;
    EXPECT_EQ(ReadHostFile(base.path), before);
    const std::string carried = Out(std::string("carried-") + base.arch + ".exe");
    const std::string script =
        "import pefile, sys\n"
        "pe = pefile.PE(sys.argv[1])\n"
        "for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:\n"
        "  for n in t.directory.entries:\n"
        "    if n.name is not None and str(n.name) == 'UNINSTALL.EXE':\n"
        "      d = n.directory.entries[0].data.struct\n"
        "      open(sys.argv[2], 'wb').write(pe.get_data(d.OffsetToData, d.Size))\n";
    Capture(std::string(PEFILE_PYTHON) + " -c " + ShellQuote(script) + " " + ShellQuote(out) + " " + ShellQuote(carried));
    ASSERT_TRUE(std::filesystem::exists(carried)) << "no UNINSTALL.EXE resource in " << out;
    std::string verdict;
    EXPECT_EQ(Verify(carried, &verdict), 0) << verdict;
    EXPECT_NE(verdict.find("Signature verification: ok"), std::string::npos) << verdict;
    EXPECT_EQ(Verify(out, &verdict), 0) << verdict;
    // Nothing but the two is left beside the output.
    EXPECT_EQ(Written(), (std::vector<std::string>{std::string("carried-") + base.arch + ".exe",
                                                   std::string("uninst-") + base.arch + ".exe"}));
    unlink(out.c_str());
    unlink(carried.c_str());
  }
}

TEST_F(CodeSigningTest, AFailedSigningSaysWhyAndLeavesNoOutput) {
  const std::string empty = Out("no-programs");
  mkdir(empty.c_str(), 0755);
  const std::string linuxBase = SETUP_BINARY_DIR "/setup-bare";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* message;
    const char* path = nullptr;  // $PATH for the run, when it differs
    bool linux = false;
  } cases[] = {
      {"a key of another certificate", {"--sign", Key("cert.pem"), Key("other-key.pem")}, "signing failed: osslsigncode"},
      {"a wrong password", {"--sign", Key("signer.p12"), "--sign-password-file", Key("wrong-password.txt")},
       "Wrong password"},
      // With no terminal osslsigncode cannot ask for the password, so it fails instead of waiting.
      {"an encrypted key and no password", {"--sign", Key("cert.pem"), Key("key-encrypted.pem")}, "signing failed"},
      {"osslsigncode missing", {"--sign", Key("cert.pem"), Key("key.pem")}, "osslsigncode is not installed", empty.c_str()},
      {"a missing key file", {"--sign", Key("cert.pem"), Key("nothing.pem")}, "cannot read"},
      {"a missing password file", {"--sign", Key("signer.p12"), "--sign-password-file", Key("nothing.txt")},
       "cannot read the password file"},
      {"no key after the certificate", {"--sign", Key("cert.pem")}, "needs the private key"},
      {"a password without --sign", {"--sign-password-file", Key("password.txt")}, "go with --sign"},
      {"a Linux base", {"--sign", Key("cert.pem"), Key("key.pem")}, "signs Windows installers", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedVariable path("PATH", c.path ? c.path : getenv("PATH"));
    ScopedVariable password(SigningPasswordVariable, nullptr);
    std::string errors;
    EXPECT_EQ(Pack(c.linux ? linuxBase : PE_BASE_X86_64, Out("out.exe"), c.options, &errors), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(Written(), std::vector<std::string>{"no-programs"});
  }
}

// Without --sign osslsigncode is never run; with it, it gets the password on its standard input
// and never in its arguments, where any user's process list shows them.
TEST_F(CodeSigningTest, OsslsigncodeRunsOnlyForSignAndNeverSeesThePasswordInItsArguments) {
  const std::string bin = Out("bin");
  mkdir(bin.c_str(), 0755);
  WriteHostFile(bin + "/osslsigncode",
                "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$(dirname \"$0\")/arguments\"\ncat >\"$(dirname \"$0\")/input\"\n"
                "env >\"$(dirname \"$0\")/environment\"\nexit 3\n");
  chmod((bin + "/osslsigncode").c_str(), 0755);
  ScopedVariable path("PATH", (bin + ":" + getenv("PATH")).c_str());
  ScopedVariable password(SigningPasswordVariable, kPassword);

  ASSERT_EQ(Pack(PE_BASE_X86_64, Out("plain.exe"), {}), 0);
  EXPECT_FALSE(HostExists(bin + "/arguments"));

  std::string errors;
  EXPECT_EQ(Pack(PE_BASE_X86_64, Out("signed.exe"), {"--sign", Key("signer.p12"), "--sign-timestamp", "http://ts.invalid/"},
                 &errors), 1);
  EXPECT_NE(errors.find("osslsigncode ended with status 3"), std::string::npos) << errors;
  EXPECT_FALSE(HostExists(Out("signed.exe")));
  const std::string arguments = ReadHostFile(bin + "/arguments");
  for (const char* expected : {"sign\n", "-pkcs12\n", "-h\nsha256\n", "-n\nsigned.exe\n", "-t\nhttp://ts.invalid/\n",
                               "-readpass\n/dev/stdin\n"})
    EXPECT_NE(arguments.find(expected), std::string::npos) << expected << " in " << arguments;
  EXPECT_EQ(arguments.find(kPassword), std::string::npos) << arguments;
  EXPECT_EQ(ReadHostFile(bin + "/input"), kPassword);
  EXPECT_EQ(ReadHostFile(bin + "/environment").find(kPassword), std::string::npos);
}
