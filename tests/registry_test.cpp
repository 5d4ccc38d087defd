// The emulated current-user registry: the hive file, its locking and atomic replacement, the
// registry classes of the framework and WriteRegString.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/posix/Environment.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/posix/Hive.h"
#include "platform/vcl/Registry.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"

using namespace testing_support;

namespace {

// Changes the emulated registry through WriteRegString, the Reg functions and the registry
// classes, then checks the outcome from up to three sides: the same functions reading back, the
// raw bytes of the hive file, and a separate Python reader that shares no code with the C++
// parser. The fixture's helpers open and close a key for each call, so a result comes from the
// hive file and not from a handle kept open. Cases about locks, full disks, hangs and kills fork a
// child and learn its outcome through an exit status or the hive it leaves behind. The last group
// of plain tests feeds text straight to the hive parser and writer, with no file involved.
const std::string Locales = "SOFTWARE\\Borland\\Locales";
const std::string Explorer = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";

// The explicit length keeps zeros that a conversion from a C string would cut off. Bytes("DLL", 4)
// is the three letters and the literal's own closing zero, which is how a REG_SZ value is stored.
std::string Bytes(const char* data, size_t size) { return std::string(data, size); }

// Gives two lower-case digits a byte, the form the independent reader prints: "DLL" with its zero
// becomes 444c4c00. The loop variable is unsigned because a byte such as 0xbf in a signed char
// would be negative, and its shifted value would index before the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// Runs a program with arguments (no shell) and returns what it printed; *status gets its exit code.
std::string RunProgram(const std::vector<std::string>& args, int* status) {
  int pipeFds[2];
  // When no pipe can be made, *status keeps what the caller put there. The callers start it at -1,
  // so this counts as a failed run and not as a program that printed nothing.
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    // Only standard output goes into the pipe; what the program writes to standard error still
    // appears in the test's own output.
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execvp finds the end of the arguments by this null pointer. The other pointers lead into the
    // strings of args, which stay alive until the program image is replaced.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed. _exit skips the exit handlers and the flushing of buffers
    // copied from the parent, which would otherwise print the parent's pending output twice; 127
    // is the shell's code for a command that was not found.
    _exit(127);
  }
  // The parent must drop its own writing end before it reads: read reports the end of the data
  // only once no process holds that end open, so the loop below would otherwise wait forever.
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(pipeFds[0]);
  int raw = 0;
  // The wait comes after the pipe has been read to its end. The other way round, a program
  // printing more than the pipe can hold would block in its write while the parent waited for it
  // to exit.
  waitpid(child, &raw, 0);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
  return out;
}

// Debian's own interpreter when it is there: a version manager's wrapper on PATH costs a second a call.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Joins the test environment's own root folder with helpers for three views of the same hive:
// Query and Set go through the registry functions, HiveText reads the raw file, and ReaderValues
// and ReaderCount ask the Python reader. A mistake shared by the C++ parser and writer would pass
// the first view and show in the others.
class RegistryTest : public EnvironmentTest {
 protected:
  std::string HiveFile() const { return Host("hkcu.reg"); }
  std::string HiveText() const { return ReadHostFile(HiveFile()); }

  // Reads a value through the registry functions; the result code of the first failing call.
  uint32_t Query(const std::string& key, const std::string& name, uint32_t* type, std::string* data) {
    // The key is opened for this one read and closed again even when the value is missing, so no
    // handle outlives the call and a test sees changes made by other processes in the meantime.
    HKEY handle = nullptr;
    if (uint32_t code = RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle)) return code;
    const uint32_t code = RegQueryValueExA(handle, name, type, data);
    RegCloseKey(handle);
    return code;
  }

  // Creates the key and its missing parents, then stores exactly the bytes given. No closing zero
  // is added: Set with REG_SZ and "abc" stores three bytes, whereas WriteRegString with the same
  // text stores four.
  uint32_t Set(const std::string& key, const std::string& name, uint32_t type, const std::string& data) {
    HKEY handle = nullptr;
    if (uint32_t code = RegCreateKeyExA(HKEY_CURRENT_USER, key, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &handle))
      return code;
    const uint32_t code = RegSetValueExA(handle, name, type, data.data(), uint32_t(data.size()));
    RegCloseKey(handle);
    return code;
  }

  // The independent reader's answer for each name: "<type> <hex>" or "missing".
  std::vector<std::string> ReaderValues(const std::string& key, const std::vector<std::string>& names) {
    std::vector<std::string> args = {Python(), SETUP_SOURCE_DIR "/tests/registry_reader.py", HiveFile(), key};
    args.insert(args.end(), names.begin(), names.end());
    int status = -1;
    const std::string out = RunProgram(args, &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    // Cuts the output at each line feed. Text after the last line feed is dropped, so output
    // ending in one gives no extra empty element, and the result can be compared directly with one
    // expected entry per name.
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(out.substr(start, end - start));
    return lines;
  }

  // The number of values the independent reader finds in the key, or -1 when it fails, which no
  // expected count equals. Comparing the count catches stray or merged entries that asking for
  // known names would miss.
  int ReaderCount(const std::string& key) {
    int status = -1;
    const std::string out =
        RunProgram({Python(), SETUP_SOURCE_DIR "/tests/registry_reader.py", HiveFile(), key, "--count"}, &status);
    return status == 0 ? std::stoi(out) : -1;
  }
};

TEST_F(RegistryTest, WriteRegStringCreatesTheKeyWithItsMissingParents) {
  const std::string name = "C:\\Program Files\\Ravok\\TORVANE\\vizarU.exe";
  ASSERT_TRUE(WriteRegString(Locales, name, "DLL"));
  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(Query(Locales, name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Four bytes: WriteRegString stores the text together with its closing zero.
  EXPECT_EQ(data, Bytes("DLL", 4));
  // The existing "Software" keeps its case; the new keys take the case they were given.
  const std::string text = HiveText();
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Borland]\r\n"), std::string::npos) << text;
  // In the hive text a backslash inside a quoted value name is doubled, while the ones in the
  // bracketed key path stand single. The match spans the heading and the next line, so it also
  // proves that the value sits under this key.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Borland\\Locales]\r\n"
                      "\"C:\\\\Program Files\\\\Ravok\\\\TORVANE\\\\vizarU.exe\"=\"DLL\"\r\n"),
            std::string::npos)
      << text;
  // The leading 1 is the type number of REG_SZ, and 44 4c 4c 00 are the letters D, L, L and the
  // zero.
  EXPECT_EQ(ReaderValues(Locales, {name}), std::vector<std::string>{"1 444c4c00"});
  // The fresh profile's shell folders are still there.
  EXPECT_EQ(Query(Explorer + "\\Shell Folders", "Desktop", &type, &data), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AnExistingKeyIsOpenedAndItsOtherValuesStay) {
  ASSERT_EQ(Set(Locales, "other", REG_BINARY, "\x01\x02"), ERROR_SUCCESS);
  ASSERT_TRUE(WriteRegString(Locales, "C:\\first\\vizarU.exe", "DLL"));
  ASSERT_TRUE(WriteRegString(Locales, "C:\\second\\vizarU.exe", "DLL"));
  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(Query(Locales, "other", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, "\x01\x02");
  EXPECT_EQ(Query(Locales, "C:\\first\\vizarU.exe", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(Query(Locales, "C:\\second\\vizarU.exe", &type, &data), ERROR_SUCCESS);
  // Three values: the binary one set first and the two paths. The second WriteRegString therefore
  // added to the key the first one had made and replaced nothing in it.
  EXPECT_EQ(ReaderCount(Locales), 3);
}

TEST_F(RegistryTest, AValueOfAnotherTypeIsReplacedByText) {
  const std::string name = "C:\\Target\\vizarU.exe";
  ASSERT_EQ(Set(Locales, name, REG_DWORD, Bytes("\x07\0\0\0", 4)), ERROR_SUCCESS);
  ASSERT_TRUE(WriteRegString(Locales, name, "DLL"));
  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(Query(Locales, name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data, Bytes("DLL", 4));
  // The value must not be left in its old form beside the new one. Searching the whole file is
  // enough, because the numeric value set above is the only one written in the dword form.
  EXPECT_EQ(HiveText().find("dword:"), std::string::npos);
}

TEST_F(RegistryTest, ValueNamesAndTextsAreKeptExactly) {
  struct Case {
    std::string name;
    std::string text;
  } cases[] = {
      {"C:\\Program Files\\Ravok\\TORVANE\\vizarU.exe", "DLL"},
      {"D:\\\\vizarU.exe", "DLL"},  // a drive root chosen as the target folder
      {"D:\\vizarU.exe", "RU"},     // differs from the one above only by a separator
      {"name with \"quotes\" and = and [brackets]", "a \"quoted\" \\ text"},
      {"ends with a separator\\", "x"},
      {"@", "not the default value"},
      {"empty text", ""},
      {"Za\xbf\xf3\xb3\xe6", "g\xea\x9c l\xb9"},  // 8-bit code page characters
  };
  // All values are written before the first is read back, so a name that overwrote or damaged an
  // earlier one shows up in the second loop.
  for (const Case& c : cases) ASSERT_TRUE(WriteRegString(Locales, c.name, c.text)) << c.name;
  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(Query(Locales, c.name, &type, &data), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, REG_SZ) << c.name;
    EXPECT_EQ(data, c.text + '\0') << c.name;
    names.push_back(c.name);
    expected.push_back("1 " + Hex(c.text + '\0'));
  }
  EXPECT_EQ(ReaderValues(Locales, names), expected);
  // The count would fall short if two names had been folded into one, such as D:\\vizarU.exe with
  // two separators and D:\vizarU.exe with one. The "@" case likewise has to be an ordinary name,
  // apart from the unnamed default value that the hive text writes as a bare @.
  EXPECT_EQ(ReaderCount(Locales), int(std::size(cases)));
}

TEST_F(RegistryTest, NamesAreFoundInAnyCaseAndKeepTheirFirstCase) {
  ASSERT_TRUE(WriteRegString(Locales, "C:\\Target\\vizarU.exe", "DLL"));
  // Key and value are both named in another case than before. The lookup has to find the existing
  // ones and change only the data from DLL to RU; the spelling used here must not reach the file.
  ASSERT_TRUE(WriteRegString("software\\BORLAND\\locales", "c:\\TARGET\\VIZARU.EXE", "RU"));
  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(Query("SOFTWARE\\borland\\LOCALES", "C:\\target\\vizaru.exe", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, Bytes("RU", 3));
  const std::string text = HiveText();
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Borland\\Locales]\r\n\"C:\\\\Target\\\\vizarU.exe\"=\"RU\""),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("BORLAND"), std::string::npos);
  EXPECT_EQ(text.find("VIZARU"), std::string::npos);
  EXPECT_EQ(ReaderCount(Locales), 1);
}

TEST_F(RegistryTest, LeadingSeparatorIsIgnoredAndAnEmptyPathIsTheRoot) {
  ASSERT_TRUE(WriteRegString("\\Software\\Test", "a", "1"));
  // An empty key path names HKEY_CURRENT_USER itself, so the value lands directly under the root's
  // own heading.
  ASSERT_TRUE(WriteRegString("", "at the root", "2"));
  std::string data;
  EXPECT_EQ(Query("Software\\Test", "a", nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(Query("", "at the root", nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, Bytes("2", 2));
  EXPECT_NE(HiveText().find("[HKEY_CURRENT_USER]\r\n\"at the root\"=\"2\"\r\n"), std::string::npos);
  // Only one separator is dropped: an empty key name is no key.
  EXPECT_FALSE(WriteRegString("\\\\Software", "a", "1"));
  EXPECT_FALSE(WriteRegString("Software\\\\Test", "a", "1"));
}

TEST_F(RegistryTest, AHiveThatCannotBeParsedIsNeverOverwritten) {
  // The fresh profile's hive, valid as it stands; the last case cuts ten bytes off its end to get
  // a file that breaks off in the middle.
  const std::string good = HiveText();
  const std::string cases[] = {
      "",
      "not a hive at all",
      "REGEDIT5\r\n\r\n[HKEY_CURRENT_USER]\r\n",
      "REGEDIT4\r\n\"value before any key\"=\"x\"\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\\\Empty name]\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER]\r\n\"unterminated\"=\"text\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER]\r\n\"bad escape\"=\"a\\nb\"\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER]\r\n\"n\"=hex:01,zz\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER]\r\n\"n\"=hex:01,\\\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER]\r\n\"n\"=dword:123456789\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER]\r\n\"n\"=-\r\n",
      good.substr(0, good.size() - 10),  // cut inside the last value
  };
  // Each text takes the hive's place on disk, and then a write, an open and an ini read are tried.
  // None may repair or replace the file: a hive that cannot be understood may still hold values
  // that a fresh one would wipe out.
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    WriteHostFile(HiveFile(), text);
    EXPECT_FALSE(WriteRegString(Locales, "C:\\Target\\vizarU.exe", "DLL"));
    EXPECT_EQ(HiveText(), text);
    HKEY handle = nullptr;
    // Even the root key, which needs no lookup, cannot be opened, so the caller hears that the
    // hive is damaged and not that a key is missing.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &handle), ERROR_REGISTRY_CORRUPT);
    // The constructor creates its key when that is missing, so building the object is itself an
    // attempt to write. It raises no error here; the read then falls back to the default, and the
    // file is compared once more afterwards.
    TRegIniFile ini(Explorer);
    EXPECT_EQ(ini.ReadString("Shell Folders", "Desktop", "default"), "default");
    EXPECT_EQ(HiveText(), text);
  }
}

TEST_F(RegistryTest, AReadOnlyHiveRefusesChangesButCanBeRead) {
  HKEY openedBefore = nullptr;
  // This handle is opened with full access while the hive can still be written. The later
  // RegSetValueExA through it must fail all the same, so the permission has to be looked at when a
  // change is made and not just when a key is opened.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Locales, 0, KEY_ALL_ACCESS, &openedBefore), ERROR_SUCCESS);
  // The mode is on the file, not on its folder. Replacing a file by renaming another over it needs
  // write access to the folder alone, so the refusal has to come from the registry code looking at
  // the hive itself.
  ASSERT_EQ(chmod(HiveFile().c_str(), 0444), 0);
  const std::string before = HiveText();

  EXPECT_FALSE(WriteRegString(Locales, "C:\\Target\\vizarU.exe", "DLL"));
  EXPECT_FALSE(WriteRegString("Software\\New", "a", "b"));
  EXPECT_EQ(RegSetValueExA(openedBefore, "a", REG_SZ, "b", 2), ERROR_ACCESS_DENIED);
  RegCloseKey(openedBefore);
  HKEY handle = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Locales, 0, KEY_ALL_ACCESS, &handle), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, KEY_READ, &handle), ERROR_ACCESS_DENIED);
  {
    TRegIniFile ini("Software\\Created by the ini file");
    // The constructor could not create its key. It reports that by leaving no current key, without
    // an exception.
    EXPECT_EQ(ini.CurrentKey(), nullptr);
  }
  EXPECT_EQ(HiveText(), before);
  struct stat info;
  ASSERT_EQ(stat(HiveFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);

  // Reading needs no write access.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Explorer + "\\Shell Folders", 0, KEY_READ, &handle), ERROR_SUCCESS);
  std::string data;
  EXPECT_EQ(RegQueryValueExA(handle, "Desktop", nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, "C:\\users\\" + platform::UserName() + "\\Desktop" + '\0');
  RegCloseKey(handle);
}

TEST_F(RegistryTest, AFullDiskLeavesTheOldHive) {
  ASSERT_TRUE(WriteRegString(Locales, "small", "x"));
  const std::string before = HiveText();
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored the write fails with an error instead, and that is the path being examined.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  // Leaves room for 100 bytes beyond the present hive. The new value alone needs 1000, so writing
  // the changed hive must break off partway, after some of it has reached the disk.
  limit.rlim_cur = before.size() + 100;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool written = WriteRegString(Locales, "big", std::string(1000, 'x'));
  // The limit holds for the whole process, including the files of later tests, so it is lifted
  // before any check can leave the function.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(written);
  EXPECT_EQ(HiveText(), before);
  EXPECT_FALSE(HostExists(HiveFile() + ".tmp"));
}

// Runs the operation in a child process of its own mount namespace with a small file system
// mounted at folder: the child's exit status, or kNoSmallDisk when no file system can be mounted
// here (no root, and no user namespaces either).
constexpr int kNoSmallDisk = 99;
// The mount disappears together with the child's namespace, so nothing has to be unmounted. The
// operation works on the child's copy of memory and environment: what it sets there does not reach
// the caller, and its one way to report is the number it returns, which must stay clear of
// kNoSmallDisk.
int WithSmallDisk(const std::string& folder, const std::function<int()>& operation) {
  const pid_t child = fork();
  if (child == 0) {
    // Read before unshare: inside a new user namespace without a mapping these calls would give
    // the overflow id, and the maps below need the real ones.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    // Root can mount after leaving the mount namespace alone. Any other user first needs a user
    // namespace, in which it holds the right to mount.
    if (uid == 0 ? unshare(CLONE_NEWNS) != 0 : unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(kNoSmallDisk);
    if (uid != 0) {
      // Root of the new namespace is this user outside it, so that the files made keep their owner.
      const auto writeText = [](const char* path, const std::string& text) {
        const int fd = open(path, O_WRONLY);
        // The text goes out in a single write because the kernel takes an id map in one call; a
        // map sent in parts would be refused.
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0) close(fd);
        return ok;
      };
      // The order matters: an unprivileged process may write gid_map only after setgroups has been
      // denied. A map of "0 1000 1" makes user 1000 outside appear as user 0 inside, for a range
      // of one id.
      if (!writeText("/proc/self/setgroups", "deny") || !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        _exit(kNoSmallDisk);
    }
    // Nothing mounted here may show in the namespace the test runs in.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
      _exit(kNoSmallDisk);
    _exit(operation());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(RegistryTest, ARealFullDiskReportsItAndLeavesTheOldHive) {
  const std::string disk = scratch_.Path() + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  // Each way the change can fail is its own exit status, so that the parent can say which.
  enum { kOk, kFreshProfileMissing, kFillerNotFull, kWrongCode, kHiveChanged, kTemporaryLeft, kValueLost };
  const int status = WithSmallDisk(disk, [&] {
    // The child moves to a root of its own on the small disk. The environment has to be reset
    // after the variable is set, so that RootFolder looks it up again and builds a fresh profile
    // there.
    setenv("SETUP_ROOT", (disk + "/root").c_str(), 1);
    platform::ResetEnvironment();
    platform::RootFolder();
    if (!WriteRegString(Locales, "small", "x")) return int(kFreshProfileMissing);
    const std::string before = HiveText();
    // Everything else the disk holds goes to a file of its own, up to the last block.
    const int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    // The loop ends at the first write that stores nothing. A write that stores part of a block
    // just leads to another attempt, so the last free space is used up too.
    while (write(filler, block.data(), block.size()) > 0) {
    }
    // Saved before close, which may set errno itself. Any other cause than ENOSPC would mean the
    // disk is not really full and the checks below would prove nothing.
    const int full = errno;
    close(filler);
    if (full != ENOSPC) return int(kFillerNotFull);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, Locales, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return int(kWrongCode);
    // 8192 bytes cannot fit on a disk with no free block, whatever the hive's present size. The
    // value is tried through the registry function, which must name the cause, and then through
    // WriteRegString, which can only say that it failed.
    const std::string big(8192, 'x');
    const uint32_t code = RegSetValueExA(key, "big", REG_SZ, big.c_str(), uint32_t(big.size() + 1));
    RegCloseKey(key);
    if (code != ERROR_DISK_FULL) return int(kWrongCode);
    if (WriteRegString(Locales, "big", big)) return int(kWrongCode);
    if (HiveText() != before) return int(kHiveChanged);
    if (HostExists(HiveFile() + ".tmp")) return int(kTemporaryLeft);
    std::string data;
    if (Query(Locales, "small", nullptr, &data) != ERROR_SUCCESS || data != std::string("x") + '\0') return int(kValueLost);
    return int(kOk);
  });
  if (status == kNoSmallDisk) GTEST_SKIP() << "no small file system can be mounted here (needs root or user namespaces)";
  const char* const outcomes[] = {"", "the fresh profile's hive was not written", "the filler did not fill the disk",
                                  "the change did not report ERROR_DISK_FULL", "the hive changed",
                                  "the temporary file was left", "the old value was lost"};
  // The texts cover statuses 0 to 6. A value outside that range, such as the 128 for a child ended
  // by a signal, must not be used as an index.
  EXPECT_EQ(status, kOk) << (status > 0 && status < 7 ? outcomes[status] : "the child ended abnormally");
}

// Runs the operation in a child process, so that one that hangs fails the test instead of stopping
// it: the child's exit status, or -1 when it had not ended after ten seconds.
int StatusWithin(const std::function<int()>& operation) {
  const pid_t child = fork();
  if (child == 0) _exit(operation());
  // A thousand rounds of ten milliseconds make the ten seconds. With WNOHANG waitpid returns 0
  // while the child still runs, so the parent is never caught in the wait itself.
  for (int waited = 0; waited < 1000; ++waited) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    usleep(10000);
  }
  kill(child, SIGKILL);
  // After SIGKILL a blocking wait is short, and it collects the child so that no zombie stays
  // behind.
  waitpid(child, nullptr, 0);
  return -1;
}

TEST_F(RegistryTest, AHiveThatIsNoRegularFileFailsAtOnceAndIsLeftAsItIs) {
  const std::string gone = scratch_.Path() + "/gone.reg";
  const std::string fifo = scratch_.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::function<int(const std::string&)> make;
  } cases[] = {
      {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0644); }},
      {"folder", [](const std::string& path) { return mkdir(path.c_str(), 0755); }},
      {"link to a device", [](const std::string& path) { return symlink("/dev/null", path.c_str()); }},
      {"link to a FIFO", [&](const std::string& path) { return symlink(fifo.c_str(), path.c_str()); }},
      {"dangling link", [&](const std::string& path) { return symlink(gone.c_str(), path.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left a folder here, which a plain unlink could not remove.
    // remove_all does not follow a link, so the FIFO or device behind one is left in place.
    std::filesystem::remove_all(HiveFile());
    ASSERT_EQ(c.make(HiveFile()), 0);
    struct stat before;
    // lstat describes the link itself where the hive is one. The inode compared later would change
    // if the entry had been replaced by a new one, even one of the same kind.
    ASSERT_EQ(lstat(HiveFile().c_str(), &before), 0);

    // Opening a FIFO for reading normally waits until someone opens it for writing, so code that
    // just opened the hive would hang here. The child turns that into a status of -1, and
    // separates a wrong error code (2) from a call that was not refused (1).
    const int status = StatusWithin([&] {
      HKEY handle = nullptr;
      // Every call that reads the hive names the cause: a hive that cannot be opened.
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &handle) != ERROR_CANTOPEN ||
          RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, KEY_ALL_ACCESS, &handle) != ERROR_CANTOPEN)
        return 2;
      const bool refused =
          !WriteRegString(Locales, "C:\\Target\\vizarU.exe", "DLL") &&
          RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &handle) != ERROR_SUCCESS &&
          RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS &&
          TRegIniFile(Explorer).ReadString("Shell Folders", "Desktop", "default") == "default";
      return refused ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << (status < 0 ? "hung" : status == 2 ? "refused with another code than ERROR_CANTOPEN" : "not refused");

    struct stat after;
    ASSERT_EQ(lstat(HiveFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(HostExists(gone));
    EXPECT_FALSE(HostExists(HiveFile() + ".tmp"));
    EXPECT_FALSE(HostExists(gone + ".tmp"));
    struct stat device;
    // A replacement carried out through the link would have put a regular file where the device
    // was, so the device is looked at again after each case.
    ASSERT_EQ(stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
  }
}

TEST_F(RegistryTest, AHiveThatIsALinkIsChangedWhereItPointsAndStaysALink) {
  const std::string elsewhere = scratch_.Path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  const std::string fresh = HiveText();
  struct Case {
    const char* name;
    std::string link;                // what hkcu.reg holds
    std::vector<std::string> chain;  // a further link on the way: its name in elsewhere, what it holds
  } cases[] = {
      {"absolute link", elsewhere + "/real.reg", {}},
      {"relative link", "../" + std::filesystem::path(scratch_.Path()).filename().string() + "/elsewhere/real.reg", {}},
      {"link to a link", elsewhere + "/middle.reg", {"middle.reg", "real.reg"}},
  };
  // The relative link is written from the root's parent, where both temporary folders lie.
  ASSERT_EQ(std::filesystem::path(root_.Path()).parent_path(), std::filesystem::path(scratch_.Path()).parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(elsewhere);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    WriteHostFile(elsewhere + "/real.reg", fresh);
    // A mode unlike the usual 0644 makes it visible when the file behind the links is replaced by
    // one with default permissions.
    chmod((elsewhere + "/real.reg").c_str(), 0640);
    if (!c.chain.empty()) {
      ASSERT_EQ(symlink(c.chain[1].c_str(), (elsewhere + "/" + c.chain[0]).c_str()), 0);
    }
    std::filesystem::remove_all(HiveFile());
    // A relative link is resolved from the folder that holds it, here the root. Its leading ".."
    // reaches the common parent, from which the scratch folder's own name leads to the real file.
    ASSERT_EQ(symlink(c.link.c_str(), HiveFile().c_str()), 0);

    ASSERT_TRUE(WriteRegString(Locales, "C:\\Target\\vizarU.exe", "DLL"));
    // The second write shows that the first left the link working: had the first replaced the link
    // with a file, this value would be missing from real.reg.
    ASSERT_TRUE(WriteRegString(Locales, "second", "x"));
    std::string data;
    EXPECT_EQ(Query(Locales, "C:\\Target\\vizarU.exe", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Bytes("DLL", 4));

    // The links are as they were; the file they lead to holds the change and kept its mode.
    char held[4096];
    // readlink adds no closing zero, so the text is built from the length it returns.
    const ssize_t size = readlink(HiveFile().c_str(), held, sizeof held);
    ASSERT_GT(size, 0);
    EXPECT_EQ(std::string(held, size_t(size)), c.link);
    if (!c.chain.empty()) {
      std::error_code error;
      EXPECT_EQ(std::filesystem::read_symlink(elsewhere + "/" + c.chain[0], error).string(), c.chain[1]);
    }
    const std::string target = ReadHostFile(elsewhere + "/real.reg");
    EXPECT_NE(target.find("\"second\"=\"x\""), std::string::npos) << target;
    EXPECT_EQ(HiveText(), target);
    struct stat info;
    ASSERT_EQ(stat((elsewhere + "/real.reg").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing left beside either.
    using Folder = std::filesystem::directory_iterator;
    // Counts what lies beside the real file: real.reg alone, or middle.reg as well in the case of
    // a link to a link. A temporary or lock file left there would raise the number.
    EXPECT_EQ(std::distance(Folder(elsewhere), Folder()), c.chain.empty() ? 1 : 2);
    EXPECT_FALSE(HostExists(HiveFile() + ".tmp"));
  }
}

TEST_F(RegistryTest, LinksUnderTheLockAndTemporaryNamesAreNeverFollowed) {
  const std::string outside = scratch_.Path() + "/outside";
  struct Case {
    const char* name;
    std::string linkName;
    bool targetExists;
    bool written;  // a planted temporary name is cleared like a killed writer's leftover; a lock is not
  } cases[] = {
      {"lock to a file", ".lock", true, false},
      {"lock to nothing", ".lock", false, false},
      {"temporary to a file", ".tmp", true, true},
      {"temporary to nothing", ".tmp", false, true},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(outside);
    // An earlier case's writer may have left its lock file, and symlink fails when the name is
    // already taken.
    std::filesystem::remove(HiveFile() + ".lock");
    if (c.targetExists) WriteHostFile(outside, "not the hive's");
    ASSERT_EQ(symlink(outside.c_str(), (HiveFile() + c.linkName).c_str()), 0);
    const std::string before = HiveText();

    // A new name for each case, so that a value stored by one case cannot be found by the next and
    // pass for a successful write.
    const std::string name = "value " + std::to_string(++run);
    EXPECT_EQ(WriteRegString(Locales, name, "DLL"), c.written);
    // With a dangling link this also shows that nothing was created behind it, which opening the
    // name with O_CREAT and following the link would have done.
    EXPECT_EQ(HostExists(outside), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(ReadHostFile(outside), "not the hive's");
    }
    std::string data;
    // A refused write leaves the value missing. In the first case the key does not exist yet
    // either, and both situations give the same code.
    EXPECT_EQ(Query(Locales, name, nullptr, &data), c.written ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (!c.written) {
      EXPECT_EQ(HiveText(), before);
    }
    // Reading takes no lock, so it still works.
    EXPECT_EQ(Query(Explorer + "\\Shell Folders", "Desktop", nullptr, &data), ERROR_SUCCESS);
    EXPECT_FALSE(HostExists(HiveFile() + ".tmp"));
    std::filesystem::remove(HiveFile() + c.linkName);
  }
}

TEST_F(RegistryTest, AMissingHiveIsAFreshProfile) {
  // With the file gone, the next write has to build the default profile first and add its value to
  // that. The shell folders must therefore be present along with the new value, not the value
  // alone.
  ASSERT_EQ(unlink(HiveFile().c_str()), 0);
  ASSERT_TRUE(WriteRegString(Locales, "a", "b"));
  uint32_t type = 0;
  std::string data;
  EXPECT_EQ(Query(Explorer + "\\Shell Folders", "Programs", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, "C:\\users\\" + platform::UserName() + "\\Start Menu\\Programs" + '\0');
  EXPECT_EQ(Query(Locales, "a", &type, &data), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TwoFirstStartsAtOnceKeepWhatTheFirstOneWrote) {
  // The first start has written its fresh hive and a value; the second one found no hive when it
  // looked, and waits for the lock while the first one finishes.
  ASSERT_TRUE(WriteRegString(Locales, "first", "kept"));
  const std::string written = HiveText();
  const std::string aside = scratch_.Path() + "/written.reg";
  // Moving the hive aside stages the moment at which the second start looks and finds none,
  // without depending on the timing of two real starts.
  ASSERT_EQ(rename(HiveFile().c_str(), aside.c_str()), 0);
  const int lock = open((HiveFile() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    // A flock belongs to the open file that both processes share after fork. If the child kept its
    // copy, the parent's close would not release the lock, and the child would wait for a lock
    // that it holds open itself.
    close(lock);  // the lock is the first start's, not this one's
    platform::ResetEnvironment();
    platform::RootFolder();  // the start: the profile and its hive, when there is none
    _exit(0);
  }
  // Until the second start waits on the lock (where the system lists its waiters), or some seconds.
  const std::string waiter = "-> FLOCK  ADVISORY  WRITE " + std::to_string(second) + " ";
  // Waits at most 500 times ten milliseconds, five seconds. Where the waiter cannot be seen in the
  // list, the test goes on after that time and still checks the final contents, though the
  // intended overlap is then not certain.
  for (int waited = 0; waited < 500 && ReadHostFile("/proc/locks").find(waiter) == std::string::npos; ++waited) usleep(10000);
  // The hive has to be back before the lock is released: the second start then gets the lock,
  // looks again and must find it. In the reverse order it could rightly create a fresh one.
  ASSERT_EQ(rename(aside.c_str(), HiveFile().c_str()), 0);
  close(lock);
  int status = 0;
  waitpid(second, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Compared byte for byte, so a second start that rewrote the hive with its defaults would show
  // even if it kept the value.
  EXPECT_EQ(HiveText(), written);
  std::string data;
  EXPECT_EQ(Query(Locales, "first", nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, std::string("kept") + '\0');
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int PerProcess = 500;
  // Shared by both processes, with a prefix that keeps their names apart. Each write has to read
  // the hive, change it and put it back; without a lock around the three steps, one process would
  // put back a copy lacking the other's latest value.
  auto writeAll = [](const char* prefix) {
    int failures = 0;
    for (int i = 0; i < PerProcess; ++i) {
      const std::string name = std::string(prefix) + std::to_string(i);
      if (!WriteRegString(Locales, name, name + " data")) ++failures;
    }
    return failures;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The number of failures is reduced to 0 or 1 because an exit status keeps just eight bits: 256
  // failures would otherwise arrive as 0.
  if (child == 0) _exit(writeAll("child ") == 0 ? 0 : 1);
  const int parentFailures = writeAll("parent ");
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(parentFailures, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  for (const char* prefix : {"child ", "parent "}) {
    for (int i = 0; i < PerProcess; ++i) {
      const std::string name = std::string(prefix) + std::to_string(i);
      std::string data;
      ASSERT_EQ(Query(Locales, name, nullptr, &data), ERROR_SUCCESS) << name;
      EXPECT_EQ(data, name + " data" + '\0');
    }
  }
  // 2 * 500 = 1000 values, neither fewer nor any extra.
  EXPECT_EQ(ReaderCount(Locales), 2 * PerProcess);
}

TEST_F(RegistryTest, AWriterKilledMidwayLeavesAWholeHive) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Runs until it is killed, so the signal may arrive at any step of a write. The values of 200
    // characters make the hive longer with each round.
    for (int i = 0;; ++i) WriteRegString(Locales, "v" + std::to_string(i), std::string(200, 'd'));
  }
  // Let it write a while, then kill it wherever it is.
  for (int waited = 0; waited < 2000; ++waited) {
    std::string data;
    // v30 is the 31st value, since the names start at v0. The hive is read here while the writer
    // is busy, so each look also has to find a whole file.
    if (Query(Locales, "v30", nullptr, &data) == ERROR_SUCCESS) break;
    usleep(5000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  HKEY handle = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Locales, 0, KEY_READ, &handle), ERROR_SUCCESS);
  // Counts upwards from v0 until a name is missing, which gives the length of the unbroken run.
  // When the reader then finds the same number in the key, there is no gap and nothing beyond the
  // run.
  int count = 0;
  std::string data;
  while (RegQueryValueExA(handle, "v" + std::to_string(count), nullptr, &data) == ERROR_SUCCESS) ++count;
  RegCloseKey(handle);
  EXPECT_GE(count, 31);
  // The values present are exactly the ones written before the last completed change.
  EXPECT_EQ(ReaderCount(Locales), count);
  // The next writer is not hindered by what the killed one left.
  EXPECT_TRUE(WriteRegString(Locales, "after", "x"));
}

TEST_F(RegistryTest, EveryTypeRoundTripsByteForByte) {
  std::string binary;
  // Three hundred bytes in steps of 7. As 7 and 256 have no common factor, the first 256 already
  // contain each possible byte value once, and the length forces the data over several lines.
  for (int i = 0; i < 300; ++i) binary += char(i * 7);
  struct Case {
    const char* name;
    uint32_t type;
    std::string data;
  } cases[] = {
      {"", REG_SZ, Bytes("default value", 14)},
      {"text", REG_SZ, Bytes("plain", 6)},
      {"text without its zero", REG_SZ, "abc"},
      {"text with zeros inside", REG_SZ, Bytes("a\0b\0", 4)},
      {"text with line breaks", REG_SZ, Bytes("one\r\ntwo\n", 10)},
      {"empty text data", REG_SZ, ""},
      {"expandable", REG_EXPAND_SZ, Bytes("%SystemRoot%\\x", 15)},
      {"binary", REG_BINARY, binary},
      {"empty binary", REG_BINARY, ""},
      {"dword", REG_DWORD, Bytes("\x78\x56\x34\x12", 4)},
      {"short dword", REG_DWORD, Bytes("\x01\x02\x03", 3)},
      {"multi", REG_MULTI_SZ, Bytes("a\0bc\0\0", 6)},
      {"qword", REG_QWORD, Bytes("\x01\0\0\0\0\0\0\x80", 8)},
      {"none", REG_NONE, "\xff"},
      {"odd type", 0x12345678, "z"},
  };
  for (const Case& c : cases) ASSERT_EQ(Set("Software\\Types", c.name, c.type, c.data), ERROR_SUCCESS) << c.name;

  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(Query("Software\\Types", c.name, &type, &data), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
    names.push_back(c.name);
    expected.push_back(std::to_string(c.type) + " " + Hex(c.data));
  }
  EXPECT_EQ(ReaderValues("Software\\Types", names), expected);

  const std::string text = HiveText();
  // The short forms serve only data they can reproduce exactly. The bytes 78 56 34 12 make the
  // number 12345678, but three bytes of the same type are written as hex(4), and text without its
  // closing zero as hex(1). Quoting that text would add a zero when it is read back.
  for (const char* line : {"@=\"default value\"\r\n", "\"text\"=\"plain\"\r\n", "\"dword\"=dword:12345678\r\n",
                           "\"short dword\"=hex(4):01,02,03\r\n", "\"text without its zero\"=hex(1):61,62,63\r\n",
                           "\"empty text data\"=hex(1):\r\n", "\"empty binary\"=hex:\r\n",
                           "\"odd type\"=hex(12345678):7a\r\n",
                           "\"expandable\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,00\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Long data is continued over lines of at most 80 characters.
  const size_t binaryStart = text.find("\"binary\"=hex:");
  ASSERT_NE(binaryStart, std::string::npos);
  // A continuation line starts with two spaces, so the first line break followed by a quote marks
  // the start of the next value.
  const size_t binaryEnd = text.find("\r\n\"", binaryStart);
  size_t lines = 0;
  for (size_t start = binaryStart; start < binaryEnd;) {
    const size_t end = text.find("\r\n", start);
    EXPECT_LE(end - start, 80u);
    // Each line except the last must end in a backslash and be followed by an indented one; the
    // last has no continuation to announce.
    if (end < binaryEnd) {
      EXPECT_EQ(text[end - 1], '\\');
      EXPECT_EQ(text.compare(end + 2, 2, "  "), 0);
    }
    start = end + 2;
    ++lines;
  }
  // At three characters a byte, less the indent and the backslash, a line of 80 holds about 25
  // bytes, so 300 bytes need some twelve lines. The bound shows that the data really was wrapped.
  EXPECT_GT(lines, 10u);
}

TEST_F(RegistryTest, RegistryFunctionsReportWindowsErrorCodes) {
  HKEY handle = nullptr;
  uint32_t disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A\\B", 0, KEY_ALL_ACCESS, &handle, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The text form cannot hold a line break or a zero inside a name.
  EXPECT_EQ(RegSetValueExA(handle, "line\nbreak", REG_SZ, "", 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(handle, std::string("zero\0inside", 11), REG_SZ, "", 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
  // A handle that was closed has to be recognised as no longer valid, both by a second close and
  // by the write after it, and not be used as if the key were still open.
  EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(handle, "a", REG_SZ, "", 1), ERROR_INVALID_HANDLE);

  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\a", 0, KEY_ALL_ACCESS, &handle, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(handle);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &handle), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &handle), ERROR_SUCCESS);
  // Type and data may both be null when the caller just wants to know whether the value exists.
  EXPECT_EQ(RegQueryValueExA(handle, "missing", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExA(handle, "a", REG_SZ, "", 1), ERROR_ACCESS_DENIED);  // opened for reading only
  // A subkey opened below an open key.
  HKEY child = nullptr;
  // The path is taken from the open key, and in any case: "b" below Software\A finds the key B.
  EXPECT_EQ(RegOpenKeyExA(handle, "b", 0, KEY_READ, &child), ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(handle);
  EXPECT_FALSE(WriteRegString("Software", "line\r\nbreak", "x"));
}

TEST_F(RegistryTest, RegIniFileReadsTextValues) {
  const std::string folders = Explorer + "\\Shell Folders";
  ASSERT_EQ(Set(folders, "Expandable", REG_EXPAND_SZ, Bytes("%USERPROFILE%\\Desktop", 22)), ERROR_SUCCESS);
  // Thirteen bytes: "before", a zero, "after" and the closing zero. Reading it as text has to stop
  // at the first zero and give "before".
  ASSERT_EQ(Set(folders, "Cut", REG_SZ, Bytes("before\0after", 13)), ERROR_SUCCESS);
  ASSERT_EQ(Set(folders, "Unterminated", REG_SZ, "no zero"), ERROR_SUCCESS);
  ASSERT_EQ(Set(folders, "Empty", REG_SZ, ""), ERROR_SUCCESS);
  ASSERT_EQ(Set(folders, "Number", REG_DWORD, Bytes("\1\0\0\0", 4)), ERROR_SUCCESS);

  TRegIniFile ini(Explorer);
  ASSERT_NE(ini.CurrentKey(), nullptr);
  struct Case {
    const char* section;
    const char* ident;
    std::string expected;
  } cases[] = {
      {"Shell Folders", "Desktop", "C:\\users\\" + platform::UserName() + "\\Desktop"},
      {"shell folders", "PROGRAMS", "C:\\users\\" + platform::UserName() + "\\Start Menu\\Programs"},
      {"Shell Folders", "Expandable", "%USERPROFILE%\\Desktop"},
      {"Shell Folders", "Cut", "before"},
      {"Shell Folders", "Unterminated", "no zero"},
      {"Shell Folders", "Empty", "default"},
      {"Shell Folders", "Missing", "default"},
      {"Missing Section", "Desktop", "default"},
  };
  // Expandable text comes back with its %USERPROFILE% untouched, and data of no length counts as
  // missing and gives the default. A section that does not exist gives the default too.
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.ident, "default"), c.expected) << c.ident;

  try {
    ini.ReadString("Shell Folders", "Number", "default");
    // Reached when the read returned normally. A number is not treated as a missing value: the
    // default must not hide it, so the read has to throw.
    ADD_FAILURE() << "no error for a REG_DWORD";
  } catch (const ERegistryException& error) {
    EXPECT_EQ(error.Message, "Invalid data type for 'Number'");
  }
  // The ini file's own key stays open after each read.
  EXPECT_EQ(ini.ReadString("Shell Folders", "Cut", "default"), "before");
}

TEST_F(RegistryTest, RegIniFileCreatesItsKeyButNoSection) {
  const std::string before = HiveText();
  {
    TRegIniFile ini("Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer");
    EXPECT_EQ(ini.ReadString("No Such Section", "Desktop", ""), "");
  }
  EXPECT_EQ(HiveText(), before);  // the key existed, and reading creates nothing

  // Swaps the profile for a bare hive holding just the root key, so that the Explorer key is
  // really missing when the next object is built.
  ASSERT_EQ(unlink(HiveFile().c_str()), 0);
  WriteHostFile(HiveFile(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n\r\n");
  {
    TRegIniFile ini(Explorer);
    EXPECT_NE(ini.CurrentKey(), nullptr);
    EXPECT_EQ(ini.ReadString("Shell Folders", "Desktop", ""), "");
  }
  HKEY handle = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Explorer, 0, KEY_READ, &handle), ERROR_SUCCESS);
  RegCloseKey(handle);
  // The constructor made the key itself, but a read from a section below it may not create that
  // section.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Explorer + "\\Shell Folders", 0, KEY_READ, &handle),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, RegistryObjectOpensKeysBelowTheCurrentOne) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software", false));
  // The name is taken below the current key, giving Software\New. The leading separator in the
  // later call starts again from the root, so that one leads to Software and not to
  // Software\New\Software.
  ASSERT_TRUE(registry.OpenKey("New", true));
  EXPECT_EQ(registry.CurrentPath(), "Software\\New");
  registry.WriteString("v", "1");
  ASSERT_TRUE(registry.OpenKey("\\Software", false));
  EXPECT_EQ(registry.CurrentPath(), "Software");
  EXPECT_FALSE(registry.OpenKey("Missing", false));
  EXPECT_EQ(registry.CurrentPath(), "Software");  // a failed open keeps the current key
  registry.CloseKey();
  // After CloseKey there is no key to write to, and the write throws instead of falling back to
  // the root.
  EXPECT_THROW(registry.WriteString("v", "1"), ERegistryException);
  std::string data;
  EXPECT_EQ(Query("Software\\New", "v", nullptr, &data), ERROR_SUCCESS);
}

// The text form alone: whatever the parser accepts, the writer gives back in a form that parses to
// the same tree; nothing it is given makes it fail other than by returning false.
TEST(HiveTextTest, ParserAcceptsHandWrittenFormsAndRoundTrips) {
  // Uses forms the writer itself does not produce: bare line feeds, a comment, spaces around
  // signs, keywords in other cases, data continued on a second line, and a key that appears twice
  // under different spellings.
  const std::string handWritten =
      "REGEDIT4\n"
      "; a comment\n"
      "[hkey_current_user\\Software\\A]\n"
      "  \"x\" = \"1\"  \n"
      "\"y\"=DWORD:Ff\n"
      "\"z\"=HEX(2):41 , 00\n"
      "\"w\"=hex:01,\\\n"
      "   02\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\a\\B]\n"
      "@=\"d\"\n"
      "[HKEY_CURRENT_USER\\Software\\A]\n"
      "\"X\"=\"2\"\n";
  platform::Hive hive;
  ASSERT_TRUE(platform::ParseHive(handWritten, hive));
  const platform::HiveKey* a = hive.root.FindSubkey("software")->FindSubkey("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name(), "A");
  // Four values, x, y, z and w, although five lines set one: "X" in the repeated section changes
  // the data of x to 2 and keeps the first spelling. The number Ff becomes the bytes ff 00 00 00,
  // lowest first.
  ASSERT_EQ(a->Values().size(), 4u);
  EXPECT_EQ(a->FindValue("x")->data, Bytes("2", 2));
  EXPECT_EQ(a->FindValue("x")->name, "x");
  EXPECT_EQ(a->FindValue("y")->data, Bytes("\xff\0\0\0", 4));
  EXPECT_EQ(a->FindValue("z")->type, REG_EXPAND_SZ);
  EXPECT_EQ(a->FindValue("w")->data, "\x01\x02");
  EXPECT_EQ(a->FindSubkey("b")->FindValue("")->data, Bytes("d", 2));

  const std::string once = platform::SerializeHive(hive);
  platform::Hive again;
  ASSERT_TRUE(platform::ParseHive(once, again));
  // The hand-written text cannot be compared with the output, since the writer has one form of its
  // own. The writer's text is therefore parsed and written again, and the second result must equal
  // the first.
  EXPECT_EQ(platform::SerializeHive(again), once);

  // Every cut of a valid text either parses or is refused, and what parses writes back stably.
  for (size_t size = 0; size <= once.size(); ++size) {
    platform::Hive cut;
    // Refusing a cut text is a valid answer, and no particular length is expected to parse. The
    // string_view ends in the middle of a longer string with no zero there, so the parser has to
    // keep to the length it is given.
    if (!platform::ParseHive(std::string_view(once).substr(0, size), cut)) continue;
    const std::string text = platform::SerializeHive(cut);
    platform::Hive reparsed;
    ASSERT_TRUE(platform::ParseHive(text, reparsed)) << size;
    EXPECT_EQ(platform::SerializeHive(reparsed), text) << size;
  }
}

TEST(HiveTextTest, KeyPathsDeeperThanTheLimitAreRefused) {
  std::string path;
  // Gives exactly MaxKeyDepth names followed by a separator. The trailing separator adds no empty
  // name, so this path is the deepest one accepted, and one more "k" takes it over the limit.
  for (size_t i = 0; i < platform::MaxKeyDepth; ++i) path += "k\\";
  std::vector<std::string> names;
  EXPECT_TRUE(platform::SplitKeyPath(path, names));
  EXPECT_EQ(names.size(), platform::MaxKeyDepth);
  EXPECT_FALSE(platform::SplitKeyPath(path + "k", names));
  platform::Hive hive;
  // The parser has to apply the same limit to the headings of a file, not just to paths passed in
  // by a caller.
  EXPECT_FALSE(platform::ParseHive("REGEDIT4\r\n[HKEY_CURRENT_USER\\" + path + "k]\r\n", hive));
}

}  // namespace

TEST_F(RegistryTest, DeletingAValueOrAKeyRewritesTheHiveAndTouchesNothingElse) {
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  ASSERT_EQ(Set(Locales, "C:\\App\\vizarU.exe", REG_SZ, Bytes("DLL", 4)), ERROR_SUCCESS);
  ASSERT_EQ(Set(Locales, "C:\\Other\\x.exe", REG_SZ, Bytes("ENU", 4)), ERROR_SUCCESS);
  ASSERT_EQ(Set(uninstall + "\\Vizar", "DisplayName", REG_SZ, Bytes("Vizar", 6)), ERROR_SUCCESS);
  ASSERT_EQ(Set(uninstall + "\\Vizar\\Child", "x", REG_SZ, Bytes("y", 2)), ERROR_SUCCESS);
  ASSERT_EQ(Set(uninstall + "\\Other", "DisplayName", REG_SZ, Bytes("Other", 6)), ERROR_SUCCESS);

  HKEY locales = nullptr;
  // KEY_SET_VALUE is all that deleting a value needs. The handle opened below with KEY_QUERY_VALUE
  // lacks that right, and the same call on it is denied.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Locales, 0, KEY_SET_VALUE, &locales), ERROR_SUCCESS);
  // The value's name in another case names it too.
  EXPECT_EQ(RegDeleteValueA(locales, "c:\\app\\VIZARU.EXE"), ERROR_SUCCESS);
  // The exact spelling is no longer found either, so the call before removed the value itself.
  EXPECT_EQ(RegDeleteValueA(locales, "C:\\App\\vizarU.exe"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(locales);
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Locales, 0, KEY_QUERY_VALUE, &readOnly), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(readOnly, "C:\\Other\\x.exe"), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);
  EXPECT_EQ(ReaderValues(Locales, {"C:\\App\\vizarU.exe", "C:\\Other\\x.exe"}),
            (std::vector<std::string>{"missing", "1 454e5500"}));

  struct Case {
    std::string key;
    uint32_t code;
  } cases[] = {
      {uninstall + "\\Vizar", ERROR_ACCESS_DENIED},  // it has a subkey
      {uninstall + "\\Vizar\\Child", ERROR_SUCCESS},
      {uninstall + "\\VIZAR", ERROR_SUCCESS},        // now without subkeys, found in any case
      {uninstall + "\\Vizar", ERROR_FILE_NOT_FOUND},
      {uninstall + "\\Missing\\Deeper", ERROR_FILE_NOT_FOUND},
      {"", ERROR_INVALID_PARAMETER},                 // the root cannot go
  };
  // The cases build on each other and must run in this order: Vizar is refused while Child exists,
  // Child goes, then Vizar can go, and after that the same path is missing. A refused call may not
  // change a byte of the hive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string before = HiveText();
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, c.key), c.code);
    if (c.code != ERROR_SUCCESS) EXPECT_EQ(HiveText(), before);
  }
  const std::string text = HiveText();
  // The search respects case and covers the key's name and its display name, so nothing of the
  // deleted key may remain anywhere in the file.
  EXPECT_EQ(text.find("Vizar"), std::string::npos) << text;
  // The parent key is still there, as the reader could open it, and has no values of its own.
  EXPECT_EQ(ReaderCount(uninstall), 0);
  EXPECT_EQ(ReaderValues(uninstall + "\\Other", {"DisplayName"}), std::vector<std::string>{"1 4f7468657200"});
  // Below an open key, the subkey's path is relative to it.
  ASSERT_EQ(Set(uninstall + "\\Again", "a", REG_SZ, Bytes("b", 2)), ERROR_SUCCESS);
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, uninstall, 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(parent, "Again"), ERROR_SUCCESS);
  RegCloseKey(parent);
  EXPECT_EQ(Query(uninstall + "\\Again", "a", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeletingFromADamagedOrReadOnlyHiveChangesNothing) {
  ASSERT_EQ(Set(Locales, "v", REG_SZ, Bytes("x", 2)), ERROR_SUCCESS);
  HKEY locales = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Locales, 0, KEY_ALL_ACCESS, &locales), ERROR_SUCCESS);

  ASSERT_EQ(chmod(HiveFile().c_str(), 0444), 0);
  // Taken after the change of mode, as the text that both refused deletions must leave alone. The
  // handle was opened earlier with full access, so the denial has to come from the file's present
  // mode.
  const std::string good = HiveText();
  EXPECT_EQ(RegDeleteValueA(locales, "v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, Locales), ERROR_ACCESS_DENIED);
  EXPECT_EQ(HiveText(), good);
  // Writing has to be possible again, both to plant the damaged text and to make sure the next
  // refusals are due to the damage and not to the mode.
  ASSERT_EQ(chmod(HiveFile().c_str(), 0644), 0);

  // Only the eight characters of the first line's signature change, and everything after them
  // stays valid. The deletions must stop at the signature, although the key and the value could
  // still be found further down.
  const std::string damaged = "REGEDIT5" + good.substr(8);
  WriteHostFile(HiveFile(), damaged);
  // The handle was opened while the hive was whole. The error shows that the file is read again
  // for the change; writing back a remembered copy would have replaced the damaged file.
  EXPECT_EQ(RegDeleteValueA(locales, "v"), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, Locales), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(HiveText(), damaged);
  RegCloseKey(locales);
}
