// Component objects and the shell-link object: creation by class id, interface casts and
// reference counts, and the shortcut files it saves, read back by an independent parser (lnkinfo)
// and byte by byte at the format's own offsets.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/CodePage.h"
#include "platform/Com.h"
#include "platform/posix/Environment.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/vcl/ComObj.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// An interface that no object of ours has.
inline constexpr IID IID_IAbsent = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
class IAbsent : public IUnknown {
 public:
  static constexpr const IID& Iid = IID_IAbsent;
};

constexpr uint8_t kShellLinkClassBytes[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

uint32_t U32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes.at(at))) | uint32_t(uint8_t(bytes.at(at + 1))) << 8 |
         uint32_t(uint8_t(bytes.at(at + 2))) << 16 | uint32_t(uint8_t(bytes.at(at + 3))) << 24;
}
uint16_t U16(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes.at(at)) | uint8_t(bytes.at(at + 1)) << 8);
}

// The lnkinfo text of an 8-bit path: Windows-1252 shown in UTF-8.
std::string Utf8(const std::string& ansi) {
  std::string out;
  for (char16_t unit : platform::WideFromAnsi(ansi)) {
    if (unit < 0x80) {
      out += char(unit);
    } else if (unit < 0x800) {
      out += char(0xC0 | (unit >> 6));
      out += char(0x80 | (unit & 0x3F));
    } else {
      out += char(0xE0 | (unit >> 12));
      out += char(0x80 | ((unit >> 6) & 0x3F));
      out += char(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

class ShellLinkTest : public ComEnvironmentTest {
 protected:
  std::string DesktopFolder() const { return "C:\\users\\" + platform::UserName() + "\\Desktop"; }
  std::string DesktopHost(const std::string& name) const {
    return Host("drive_c/users/" + platform::UserName() + "/Desktop/" + name);
  }

  // A shortcut set up the way the installer makes one.
  TInterfaceRef<IShellLinkA> NewLink(const std::string& target, const std::string& arguments,
                                     const std::string& workingDirectory) {
    TInterfaceRef<IShellLinkA> link = InterfaceCast<IShellLinkA>(CreateComObject(CLSID_ShellLink));
    EXPECT_EQ(link->SetArguments(arguments.c_str()), S_OK);
    EXPECT_EQ(link->SetPath(target.c_str()), S_OK);
    EXPECT_EQ(link->SetWorkingDirectory(workingDirectory.c_str()), S_OK);
    return link;
  }

  HRESULT Save(const TInterfaceRef<IShellLinkA>& link, const std::string& path, bool remember = false) {
    TInterfaceRef<IPersistFile> file = InterfaceCast<IPersistFile>(link);
    return file->Save(platform::WideFromAnsi(path).c_str(), remember);
  }
};

// ---- Creation, interfaces and reference counts

TEST_F(ShellLinkTest, CreationNeedsTheThreadInitialised) {
  void* object = &object;
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  try {
    CreateComObject(CLSID_ShellLink);
    ADD_FAILURE() << "no error raised";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode, CO_E_NOTINITIALIZED);
    EXPECT_EQ(error.Message, "CoInitialize has not been called");
  }
  // Leaving more often than joining does no harm, and joining again works.
  CoUninitialize();
  EXPECT_EQ(CoInitialize(), S_OK);
  EXPECT_EQ(CoInitialize(), S_FALSE);
  CoUninitialize();
  EXPECT_TRUE(CreateComObject(CLSID_ShellLink));

  // The apartment belongs to the thread: another thread has not joined it.
  HRESULT other = S_OK;
  std::thread([&] {
    void* p = nullptr;
    other = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p);
    if (p) static_cast<IUnknown*>(p)->Release();
  }).join();
  EXPECT_EQ(other, CO_E_NOTINITIALIZED);
}

TEST_F(ShellLinkTest, UnknownOrWithdrawnClassIsNotRegistered) {
  const CLSID unknown = {0xDEADBEEF, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  // Our classes live in the process only.
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  TInterfaceRef<IUnknown> outer = CreateComObject(CLSID_ShellLink);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

  platform::SetClassRegistered(CLSID_ShellLink, false);
  try {
    CreateComObject(CLSID_ShellLink);
    ADD_FAILURE() << "no error raised";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(error.Message, "Class not registered");
  }
  platform::SetClassRegistered(CLSID_ShellLink, true);
  EXPECT_TRUE(CreateComObject(CLSID_ShellLink));
}

TEST_F(ShellLinkTest, OleCheckRaisesTheTextOfTheCode) {
  EXPECT_NO_THROW(OleCheck(S_OK));
  EXPECT_NO_THROW(OleCheck(S_FALSE));
  const struct {
    HRESULT code;
    const char* message;
  } cases[] = {
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {CO_E_NOTINITIALIZED, "CoInitialize has not been called"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_FAIL, "Unspecified error"},
      {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "Access is denied"},
      {HRESULT(0x8BADF00Du), "OLE error 8badf00d"},
      {HRESULT(0x80000001u), "OLE error 80000001"},
  };
  for (const auto& c : cases) {
    try {
      OleCheck(c.code);
      ADD_FAILURE() << c.message;
    } catch (const EOleSysError& error) {
      EXPECT_EQ(error.Message, c.message);
      EXPECT_EQ(error.ErrorCode, c.code);
    }
  }
}

TEST_F(ShellLinkTest, ObjectOffersTheShortcutInterfacesOnly) {
  TInterfaceRef<IUnknown> object = CreateComObject(CLSID_ShellLink);
  TInterfaceRef<IShellLinkA> link = InterfaceCast<IShellLinkA>(object);
  TInterfaceRef<IPersistFile> file = InterfaceCast<IPersistFile>(object);
  // Whichever interface is asked, IUnknown is the same pointer: the object's identity.
  TInterfaceRef<IUnknown> viaLink = InterfaceCast<IUnknown>(link);
  TInterfaceRef<IUnknown> viaFile = InterfaceCast<IUnknown>(file);
  EXPECT_EQ(viaLink.Get(), object.Get());
  EXPECT_EQ(viaFile.Get(), object.Get());
  CLSID classId{};
  EXPECT_EQ(file->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_ShellLink);

  EXPECT_THROW(InterfaceCast<IAbsent>(object), EIntfCastError);
  try {
    InterfaceCast<IAbsent>(link);
  } catch (const EIntfCastError& error) {
    EXPECT_EQ(error.Message, "Interface not supported");
  }
  void* raw = &raw;
  EXPECT_EQ(object->QueryInterface(IID_IAbsent, &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IAbsent, &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(Live(), 1);  // the failed creation left nothing behind
}

TEST_F(ShellLinkTest, ReferencesAreCountedAndReleasedOnEveryPath) {
  {
    IUnknown* raw = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&raw)),
              S_OK);
    EXPECT_EQ(raw->AddRef(), 2u);
    IShellLinkA* link = nullptr;
    ASSERT_EQ(raw->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&link)), S_OK);
    EXPECT_EQ(link->Release(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(Live(), 1);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(Live(), 0);
  }
  {
    // Copies share the object, moves hand the reference over, and each holder releases its own.
    TInterfaceRef<IUnknown> first = CreateComObject(CLSID_ShellLink);
    TInterfaceRef<IUnknown> copy = first;
    TInterfaceRef<IUnknown> moved = std::move(first);
    EXPECT_FALSE(first);
    copy = moved;
    copy = TInterfaceRef<IUnknown>();
    EXPECT_EQ(Live(), 1);
  }
  EXPECT_EQ(Live(), 0);

  // A routine that fails after taking its references releases them on the way out.
  auto failsHalfway = [] {
    TInterfaceRef<IUnknown> object = CreateComObject(CLSID_ShellLink);
    TInterfaceRef<IShellLinkA> link = InterfaceCast<IShellLinkA>(object);
    TInterfaceRef<IAbsent> absent = InterfaceCast<IAbsent>(object);
  };
  EXPECT_THROW(failsHalfway(), EIntfCastError);
  EXPECT_EQ(Live(), 0);

  // An object made to lack IPersistFile fails the second cast the same way.
  platform::SetInterfaceSupported(IID_IPersistFile, false);
  auto asksForPersistence = [] {
    TInterfaceRef<IUnknown> object = CreateComObject(CLSID_ShellLink);
    TInterfaceRef<IShellLinkA> link = InterfaceCast<IShellLinkA>(object);
    TInterfaceRef<IPersistFile> file = InterfaceCast<IPersistFile>(object);
  };
  EXPECT_THROW(asksForPersistence(), EIntfCastError);
  EXPECT_EQ(Live(), 0);
}

// ---- The settings as the object holds them

TEST_F(ShellLinkTest, SettingsReadBackAsGiven) {
  TInterfaceRef<IShellLinkA> link = NewLink("C:\\Apps\\\\VizarU.exe", " ", "C:\\Apps\\");
  char buffer[300];
  EXPECT_EQ(link->GetPath(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, "C:\\Apps\\\\VizarU.exe");
  EXPECT_EQ(link->GetArguments(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, " ");
  EXPECT_EQ(link->GetWorkingDirectory(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, "C:\\Apps\\");
  // A small buffer gets the start of the text and its terminating zero.
  EXPECT_EQ(link->GetPath(buffer, 4), S_OK);
  EXPECT_STREQ(buffer, "C:\\");
  EXPECT_EQ(link->GetPath(nullptr, 10), E_INVALIDARG);
  int show = 0;
  EXPECT_EQ(link->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOWNORMAL);

  // A target without a drive is taken from the current directory, as the system does.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\users"));
  const struct {
    const char* given;
    const char* full;
  } paths[] = {{"VizarU.exe", "C:\\users\\VizarU.exe"}, {"\\VizarU.exe", "C:\\VizarU.exe"}, {"d:x.exe", "d:x.exe"}};
  for (const auto& p : paths) {
    EXPECT_EQ(link->SetPath(p.given), S_OK);
    EXPECT_EQ(link->GetPath(buffer, sizeof buffer), S_OK);
    EXPECT_STREQ(buffer, p.full) << p.given;
  }
  EXPECT_EQ(link->SetPath(""), S_OK);
  EXPECT_EQ(link->GetPath(buffer, sizeof buffer), S_FALSE);
  EXPECT_STREQ(buffer, "");

  // A text longer than a counted string of the file can hold is refused, not cut.
  EXPECT_EQ(link->SetArguments(std::string(0x10000, 'a').c_str()), E_INVALIDARG);
  EXPECT_EQ(link->SetArguments(nullptr), E_INVALIDARG);
  EXPECT_EQ(link->GetArguments(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, " ");
}

// ---- The saved file, read back by lnkinfo

TEST_F(ShellLinkTest, LnkinfoReadsTargetWorkingDirectoryAndArguments) {
  const struct {
    const char* folder;  // the target folder as the installer window holds it
  } cases[] = {
      {"c:\\Program Files\\Ravok\\TORVANE"},
      {"C:\\My Programs\\Ravok Soft 2"},
      {"C:\\Program Files\\Ravok\\"},  // a folder ending in "\" gives a doubled separator, kept as given
      {"D:\\"},
      {"C:\\Caf\xe9 \x80 \x9f\xff"},  // Windows-1252 letters outside ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string target = std::string(c.folder) + "\\VizarU.exe";
    TInterfaceRef<IShellLinkA> link = NewLink(target, " ", c.folder);
    ASSERT_EQ(Save(link, DesktopFolder() + "\\VizarU.lnk"), S_OK);
    std::map<std::string, std::string> info = LnkInfo(DesktopHost("VizarU.lnk"));
    EXPECT_EQ(info["exit"], "0");
    EXPECT_EQ(info["Local path"], Utf8(target));
    EXPECT_EQ(info["Working directory"], Utf8(c.folder));
    EXPECT_EQ(info["Command line arguments"], " ");
    EXPECT_EQ(info["Drive type"], "Fixed (3)");
    EXPECT_EQ(info["Volume label"], "");
    EXPECT_EQ(info.count("Description"), 0u);
    EXPECT_EQ(info.count("Icon location"), 0u);
  }
}

TEST_F(ShellLinkTest, LnkinfoReadsTheOptionalTexts) {
  TInterfaceRef<IShellLinkA> link = NewLink("C:\\Apps\\VizarU.exe", "-x \"a b\"", "C:\\Apps");
  link->SetDescription("Service software");
  link->SetIconLocation("C:\\Apps\\VizarU.ico", 2);
  ASSERT_EQ(Save(link, "C:\\x.lnk"), S_OK);
  std::map<std::string, std::string> info = LnkInfo(Host("drive_c/x.lnk"));
  EXPECT_EQ(info["Description"], "Service software");
  EXPECT_EQ(info["Icon location"], "C:\\Apps\\VizarU.ico");
  EXPECT_EQ(info["Icon index"], "2");
  EXPECT_EQ(info["Command line arguments"], "-x \"a b\"");
}

// ---- The saved file, byte by byte

TEST_F(ShellLinkTest, HeaderAndStructuresAtTheFormatsOffsets) {
  const std::string target = "C:\\Apps\\\\VizarU.exe";
  std::filesystem::create_directories(Host("drive_c/Apps"));
  WriteHostFile(Host("drive_c/Apps/VizarU.exe"), std::string(1234, 'x'));
  TInterfaceRef<IShellLinkA> link = NewLink(target, " ", "C:\\Apps\\");
  ASSERT_EQ(Save(link, "C:\\x.lnk"), S_OK);
  const std::string bytes = ReadHostFile(Host("drive_c/x.lnk"));

  // Header.
  ASSERT_GE(bytes.size(), 0x4Cu);
  EXPECT_EQ(U32(bytes, 0x00), 0x4Cu);
  EXPECT_EQ(bytes.substr(0x04, 16), std::string(reinterpret_cast<const char*>(kShellLinkClassBytes), 16));
  const uint32_t flags = U32(bytes, 0x14);
  EXPECT_EQ(flags, 0x02u | 0x10u | 0x20u | 0x80u);  // HasLinkInfo, HasWorkingDir, HasArguments, IsUnicode
  EXPECT_EQ(U32(bytes, 0x18), uint32_t(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(bytes.substr(0x1C, 24), std::string(24, '\0'));  // creation, access and write times
  EXPECT_EQ(U32(bytes, 0x34), 1234u);                        // target size
  EXPECT_EQ(U32(bytes, 0x38), 0u);                           // icon index
  EXPECT_EQ(U32(bytes, 0x3C), uint32_t(SW_SHOWNORMAL));
  EXPECT_EQ(U16(bytes, 0x40), 0u);  // hot key
  EXPECT_EQ(bytes.substr(0x42, 10), std::string(10, '\0'));

  // LinkInfo right after the header (no item id list).
  const size_t info = 0x4C;
  const uint32_t infoSize = U32(bytes, info);
  EXPECT_EQ(U32(bytes, info + 4), 0x1Cu);  // header size without the Unicode offsets
  EXPECT_EQ(U32(bytes, info + 8), 0x01u);  // VolumeIDAndLocalBasePath
  const size_t volume = info + U32(bytes, info + 12);
  const size_t basePath = info + U32(bytes, info + 16);
  EXPECT_EQ(U32(bytes, info + 20), 0u);  // no network location
  const size_t suffix = info + U32(bytes, info + 24);
  EXPECT_EQ(U32(bytes, volume + 4), 3u);  // DRIVE_FIXED
  EXPECT_EQ(bytes.at(volume + U32(bytes, volume + 12)), '\0');  // empty label
  EXPECT_LE(volume + U32(bytes, volume), basePath);
  EXPECT_EQ(std::string(bytes.c_str() + basePath), target);
  EXPECT_EQ(suffix, basePath + target.size() + 1);
  EXPECT_EQ(bytes.at(suffix), '\0');  // empty common suffix
  EXPECT_EQ(suffix + 1, info + infoSize);

  // String data: working directory, then arguments, as counted UTF-16 strings.
  size_t at = info + infoSize;
  auto counted = [&] {
    const uint16_t count = U16(bytes, at);
    std::u16string text;
    for (uint16_t i = 0; i < count; ++i) text += char16_t(U16(bytes, at + 2 + 2 * i));
    at += 2 + 2 * size_t(count);
    return text;
  };
  EXPECT_EQ(counted(), u"C:\\Apps\\");
  EXPECT_EQ(counted(), u" ");
  // Terminal block, and nothing after it.
  EXPECT_EQ(U32(bytes, at), 0u);
  EXPECT_EQ(bytes.size(), at + 4);
}

TEST_F(ShellLinkTest, OutputDependsOnlyOnTheSettings) {
  TInterfaceRef<IShellLinkA> link = NewLink("C:\\Apps\\VizarU.exe", " ", "C:\\Apps");
  ASSERT_EQ(Save(link, "C:\\a.lnk"), S_OK);
  ASSERT_EQ(Save(link, "C:\\b.lnk"), S_OK);
  TInterfaceRef<IShellLinkA> again = NewLink("C:\\Apps\\VizarU.exe", " ", "C:\\Apps");
  ASSERT_EQ(Save(again, "C:\\c.lnk"), S_OK);
  const std::string a = ReadHostFile(Host("drive_c/a.lnk"));
  EXPECT_EQ(ReadHostFile(Host("drive_c/b.lnk")), a);
  EXPECT_EQ(ReadHostFile(Host("drive_c/c.lnk")), a);
  // A missing target: no attributes, no size.
  EXPECT_EQ(U32(a, 0x18), 0u);
  EXPECT_EQ(U32(a, 0x34), 0u);

  // Without a working directory and arguments the file has no string data.
  TInterfaceRef<IShellLinkA> bare = InterfaceCast<IShellLinkA>(CreateComObject(CLSID_ShellLink));
  bare->SetPath("C:\\Apps\\VizarU.exe");
  bare->SetShowCmd(SW_SHOWMAXIMIZED);
  bare->SetHotkey(0x0641);
  ASSERT_EQ(Save(bare, "C:\\d.lnk"), S_OK);
  const std::string d = ReadHostFile(Host("drive_c/d.lnk"));
  EXPECT_EQ(U32(d, 0x14), 0x02u | 0x80u);
  EXPECT_EQ(U32(d, 0x3C), uint32_t(SW_SHOWMAXIMIZED));
  EXPECT_EQ(U16(d, 0x40), 0x0641u);
  EXPECT_EQ(d.size(), 0x4Cu + U32(d, 0x4C) + 4);
  // A show command the format does not know is saved as a normal window.
  bare->SetShowCmd(2);
  ASSERT_EQ(Save(bare, "C:\\d.lnk"), S_OK);
  EXPECT_EQ(U32(ReadHostFile(Host("drive_c/d.lnk")), 0x3C), uint32_t(SW_SHOWNORMAL));
}

// ---- Saving: replacing, refusing, failing cleanly

TEST_F(ShellLinkTest, SaveReplacesAnExistingShortcutInAnyLetterCase) {
  WriteHostFile(DesktopHost("VIZARU.LNK"), std::string(5000, 'z'));
  TInterfaceRef<IShellLinkA> link = NewLink("C:\\Apps\\VizarU.exe", " ", "C:\\Apps");
  ASSERT_EQ(Save(link, DesktopFolder() + "\\VizarU.lnk"), S_OK);
  const std::string saved = ReadHostFile(DesktopHost("VIZARU.LNK"));
  EXPECT_EQ(U32(saved, 0), 0x4Cu);
  EXPECT_LT(saved.size(), 5000u);
  EXPECT_EQ(LnkInfo(DesktopHost("VIZARU.LNK"))["Local path"], "C:\\Apps\\VizarU.exe");
  EXPECT_FALSE(HostExists(DesktopHost("VizarU.lnk")));  // the existing name was used, not a second file
}

TEST_F(ShellLinkTest, SaveOntoAReadOnlyShortcutFailsAndLeavesItAlone) {
  const std::string host = DesktopHost("VizarU.lnk");
  WriteHostFile(host, "an older shortcut");
  ASSERT_TRUE(SetFileAttributesA(DesktopFolder() + "\\VizarU.lnk", FILE_ATTRIBUTE_READONLY));
  TInterfaceRef<IShellLinkA> link = NewLink("C:\\Apps\\VizarU.exe", " ", "C:\\Apps");
  EXPECT_EQ(Save(link, DesktopFolder() + "\\VizarU.lnk"), HRESULT(0x80070005u));
  EXPECT_EQ(ReadHostFile(host), "an older shortcut");
}

TEST_F(ShellLinkTest, FailedSavesLeaveNoFile) {
  auto entries = [&] { return std::distance(std::filesystem::directory_iterator(Host("drive_c")), {}); };
  const auto before = entries();
  TInterfaceRef<IShellLinkA> link = NewLink("C:\\Apps\\VizarU.exe", " ", "C:\\Apps");
  // Missing parent folder.
  EXPECT_EQ(Save(link, "C:\\No Such Folder\\VizarU.lnk"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(HostExists(Host("drive_c/No Such Folder")));
  // A name the code page cannot spell.
  TInterfaceRef<IPersistFile> file = InterfaceCast<IPersistFile>(link);
  EXPECT_EQ(file->Save(u"C:\\\u017b\u00f3\u0142w.lnk", false), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_EQ(entries(), before);

  // Full disk: the shortcut is not left half-written.
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 64;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  const HRESULT result = Save(link, DesktopFolder() + "\\VizarU.lnk");
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_FALSE(HostExists(DesktopHost("VizarU.lnk")));
}

TEST_F(ShellLinkTest, RememberedFileIsSavedAgainByANullName) {
  TInterfaceRef<IShellLinkA> link = NewLink("C:\\Apps\\VizarU.exe", " ", "C:\\Apps");
  TInterfaceRef<IPersistFile> file = InterfaceCast<IPersistFile>(link);
  EXPECT_EQ(file->IsDirty(), S_OK);
  EXPECT_EQ(file->Save(nullptr, false), E_INVALIDARG);
  // Saving a copy neither takes the file as current nor clears the changes.
  ASSERT_EQ(Save(link, "C:\\copy.lnk", false), S_OK);
  EXPECT_EQ(file->IsDirty(), S_OK);
  EXPECT_EQ(file->Save(nullptr, true), E_INVALIDARG);
  ASSERT_EQ(Save(link, "C:\\own.lnk", true), S_OK);
  EXPECT_EQ(file->IsDirty(), S_FALSE);
  link->SetArguments("-again");
  EXPECT_EQ(file->IsDirty(), S_OK);
  ASSERT_EQ(file->Save(nullptr, true), S_OK);
  EXPECT_EQ(LnkInfo(Host("drive_c/own.lnk"))["Command line arguments"], "-again");
  EXPECT_EQ(LnkInfo(Host("drive_c/copy.lnk"))["Command line arguments"], " ");
}

}  // namespace
