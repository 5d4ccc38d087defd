// The one file of the backend that includes <windows.h>.
#include "platform/win32/WinApi.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <cwchar>

namespace winapi {

namespace {

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }
// The system's mark for a failed open becomes NoFile, so that callers need to test for one value
// only.
intptr_t FromHandle(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<intptr_t>(handle); }
HKEY AsKey(void* key) { return static_cast<HKEY>(key); }
IShellLinkA* AsLink(void* link) { return static_cast<IShellLinkA*>(link); }
IPersistFile* AsFile(void* file) { return static_cast<IPersistFile*>(file); }
// On Windows wchar_t is a 16-bit UTF-16 unit like char16_t, so only the pointer type changes and
// no text is copied.
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

}  // namespace

uint32_t LastError() { return ::GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

intptr_t CreateFileAlways(const char* path, bool openLink) {
  // With openLink a link at the path is opened itself; without it the system follows the link and
  // empties the file it leads to.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (openLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return FromHandle(::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr));
}
// The header repeats the constant without including the system's headers; this stops the build if
// the two ever differ.
static_assert(ReparsePointAttribute == FILE_ATTRIBUTE_REPARSE_POINT);

intptr_t OpenForReading(const char* path) {
  // Other programs may read the file at the same time, but the open fails while someone has it
  // open for writing.
  return FromHandle(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Write(intptr_t file, const void* data, uint32_t size, uint32_t* written) {
  // DWORD and uint32_t are different types of the same size, so the count passes through a local.
  // It is stored on failure too, as zero or what was done.
  DWORD done = 0;
  const BOOL ok = ::WriteFile(AsHandle(file), data, size, &done, nullptr);
  *written = done;
  return ok != FALSE;
}

bool Read(intptr_t file, void* data, uint32_t size, uint32_t* read) {
  DWORD done = 0;
  // At the end of a file the call succeeds with a count of zero; readers loop until they see that.
  const BOOL ok = ::ReadFile(AsHandle(file), data, size, &done, nullptr);
  *read = done;
  return ok != FALSE;
}

bool Close(intptr_t file) { return ::CloseHandle(AsHandle(file)) != FALSE; }

namespace {

// The few calls of the system's native layer (ntdll) that open a name relative to a folder's
// handle, declared from their documented interfaces and found at run time in the loaded ntdll.
namespace nt {
struct UnicodeString {
  USHORT Length, MaximumLength;
  PWSTR Buffer;
};
struct ObjectAttributes {
  ULONG Length;
  HANDLE RootDirectory;
  UnicodeString* ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor, SecurityQualityOfService;
};
struct IoStatusBlock {
  union {
    LONG Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
};
using CreateFileCall = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, ObjectAttributes*, IoStatusBlock*, LARGE_INTEGER*, ULONG,
                                    ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(LONG);
constexpr ULONG kCaseInsensitive = 0x40;
constexpr ULONG kOpen = 1, kCreate = 2, kOpenIf = 3;  // dispositions
constexpr ULONG kDirectoryFile = 0x1, kSynchronousIo = 0x20, kNonDirectoryFile = 0x40, kOpenReparsePoint = 0x200000;

struct Calls {
  CreateFileCall CreateFile = nullptr;
  StatusToErrorCall StatusToError = nullptr;
  bool Wine = false;
};
// Looks the calls up once and keeps the result for the life of the program. An entry stays null
// when it is not found, so OpenRelative checks both pointers before using them.
const Calls& Ntdll() {
  static const Calls calls = [] {
    Calls found;
    // ntdll is already loaded in every process; this call takes no reference, so there is nothing
    // to free.
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
      found.CreateFile = reinterpret_cast<CreateFileCall>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtCreateFile")));
      found.StatusToError =
          reinterpret_cast<StatusToErrorCall>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
      // Only Wine's ntdll exports this name, so finding it is the test for running under Wine.
      found.Wine = ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }
    return found;
  }();
  return calls;
}
}  // namespace nt

// A name of the 8-bit file interface in UTF-16, as the system converts it.
std::wstring WideName(const char* name) {
  // A length of -1 makes the system count the closing null too, so "ab" gives 3.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  std::wstring wide(size_t(length > 0 ? length : 1), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length);
  // Cuts the counted null off again, from 3 to 2 for "ab". After a failed conversion the single
  // null written above becomes an empty string.
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

std::u16string FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // On success the result is the length without the closing null; when the buffer is too small
    // it is the size needed. A result below the buffer's size therefore means that the path
    // fitted.
    const DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // An empty path stands for failure, which IsItself never accepts as a match.
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return std::u16string(path.begin(), path.end());
    }
    path.resize(n + 1);
  }
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  // TRUE ignores case. The comparison is ordinal, so it does not depend on the user's language
  // settings, and the lengths are given because the strings are compared as counted text.
  return ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), int(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), int(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the handle holds a link that the system opened itself (rather than followed).
bool IsReparsePoint(HANDLE opened) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(opened, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether the opened handle holds the entry name of the folder itself rather than what a link
// there leads to. The system marks a link it opened itself as a reparse point; Wine opens a host
// link's target instead and says nothing of it, but reports the target's own path for the handle.
bool IsItself(HANDLE opened, HeldFolder& parent, const std::wstring& name) {
  if (IsReparsePoint(opened)) return false;
  if (!nt::Ntdll().Wine) return true;
  if (parent.Where.empty()) parent.Where = FinalPath(AsHandle(parent.Handle));
  if (parent.Where.empty()) return false;
  std::u16string expected = parent.Where;
  if (expected.back() != u'\\') expected += u'\\';
  expected.append(name.begin(), name.end());
  return SameText(FinalPath(opened), expected);
}

// What the file interface reports for a link met where none may be.
constexpr DWORD kStoppedOnSymlink = 681;

// The number the volume gives the file or folder a handle holds.
bool FileNumber(HANDLE handle, ULONGLONG& number) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  number = (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// The number of the folder that really holds the opened folder: its ".." entry, read through the
// folder's own handle, so by what the handle holds and not by any name.
bool ParentNumber(HANDLE folder, ULONGLONG& number) {
  alignas(8) unsigned char buffer[4096];
  FILE_INFO_BY_HANDLE_CLASS part = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(folder, part, buffer, sizeof buffer)) {
    part = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      if (entry->FileNameLength == 2 * sizeof(WCHAR) && entry->FileName[0] == L'.' && entry->FileName[1] == L'.') {
        number = ULONGLONG(entry->FileId.QuadPart);
        return true;
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return false;
}

// Whether the folder opened by its name in parent lies in parent, rather than where a link of that
// name leads. The system marks a link it opened itself as a reparse point. Wine follows a host link
// and names the handle by looking its path up again after the open, so a link swapped in or out
// meanwhile passes a name check, and a folder it reports as made just now may be a link planted
// between its look-up and the making: the folder's own parent is asked instead.
bool InParent(HANDLE opened, HeldFolder& parent) {
  if (IsReparsePoint(opened)) return false;
  if (!nt::Ntdll().Wine) return true;
  ULONGLONG expected = 0, found = 0;
  return FileNumber(AsHandle(parent.Handle), expected) && ParentNumber(opened, found) && found == expected;
}

// Closes the handle before setting the error, since closing could change it. The result is false
// on purpose, so that a caller can return it directly.
bool Refuse(HANDLE opened) {
  ::CloseHandle(opened);
  ::SetLastError(kStoppedOnSymlink);
  return false;
}

// Opens name relative to the folder's handle, the link itself where there is one.
HANDLE OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                    ULONG options) {
  const nt::Calls& ntdll = nt::Ntdll();
  if (!ntdll.CreateFile || !ntdll.StatusToError) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_HANDLE_VALUE;
  }
  if (name.size() * sizeof(wchar_t) > 0xFFFE) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  nt::UnicodeString text{USHORT(name.size() * sizeof(wchar_t)), USHORT(name.size() * sizeof(wchar_t)),
                         const_cast<PWSTR>(name.c_str())};
  nt::ObjectAttributes attributes{sizeof attributes, folder, &text, nt::kCaseInsensitive, nullptr, nullptr};
  nt::IoStatusBlock io{};
  HANDLE handle = nullptr;
  const LONG status = ntdll.CreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                       disposition, options | nt::kSynchronousIo | nt::kOpenReparsePoint, nullptr, 0);
  if (status < 0) {
    const ULONG error = ntdll.StatusToError(status);
    // A file where a folder was asked for is a missing path, as the file interface reports it.
    ::SetLastError(error == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// A held folder must not keep others from using it, so each kind of sharing is allowed, deletion
// included.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Enough to reach entries below the folder and to read its attributes for the link test; the right
// to change its contents is not asked for here.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// The path split into its folder and its last name, both as the system would read them.
bool SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& name) {
  const size_t slash = path.find_last_of(L"\\/");
  // A bare name has no folder to check against and a closing slash leaves no name, so both are
  // refused.
  if (slash == std::wstring::npos || slash + 1 == path.size()) return false;
  // The slash stays with the folder: C:\a.txt gives C:\, the root, while C: alone would mean the
  // current folder of that drive.
  folder = path.substr(0, slash + 1);
  name = path.substr(slash + 1);
  return true;
}

// Opens the file at path itself (a link there too) for deleting or renaming, once it is known to be
// the name itself and not what a link leads to.
HANDLE OpenItself(const char* path) {
  const std::wstring wide = WideName(path);
  std::wstring folderPath, name;
  if (!SplitPath(wide, folderPath, name)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // DELETE is the right that both removing and renaming through a handle need. Without backup
  // semantics the call does not open folders, so this serves files only.
  HANDLE file = ::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  HeldFolder folder;
  // Backup semantics are what allow CreateFileW to open a folder at all.
  folder.Handle = FromHandle(::CreateFileW(folderPath.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // The name as the system keeps it: the file interface drops trailing dots and spaces.
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  // A parent folder that cannot be opened leaves the question unanswered, and the file is then
  // refused like a link.
  const bool itself = folder.Handle != NoFile && IsItself(file, folder, name);
  // Closed before Refuse runs, so that the error set there is the last one.
  CloseFolder(folder);
  if (!itself) {
    Refuse(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

// Removes the file through the handle that OpenItself has checked, not by its path, so a different
// file put under the same name in between is not the one removed.
bool RemoveFile(const char* path) {
  HANDLE file = OpenItself(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  // This only marks the file; it disappears when its last handle is closed.
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool removed = ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
  // Kept before the handle is closed, since closing may change the thread's last error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  ::SetLastError(removed ? ERROR_SUCCESS : error);
  return removed;
}

bool MoveReplacing(const char* from, const char* to, uint32_t flags) {
  return ::MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), flags) != FALSE;
}

bool RenameFile(const char* from, const char* to) {
  // The new name as the native layer reads a full path.
  const std::wstring wideTo = WideName(to);
  // With no buffer the result counts the closing null; the second call below returns the length
  // without it, so the resize drops the null.
  const DWORD length = ::GetFullPathNameW(wideTo.c_str(), 0, nullptr, nullptr);
  if (length == 0) return false;
  std::wstring full(length, L'\0');
  full.resize(::GetFullPathNameW(wideTo.c_str(), length, full.data(), nullptr));
  std::wstring native;
  if (full.rfind(L"\\\\?\\", 0) == 0) native = L"\\??\\" + full.substr(4);
  else if (full.rfind(L"\\\\", 0) == 0) native = L"\\??\\UNC\\" + full.substr(2);
  else native = L"\\??\\" + full;
  HANDLE file = OpenItself(from);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The structure ends in a name of variable length, so it is built in a byte buffer with room for
  // the text behind the fixed part. The vector starts zeroed, and the name is followed by zeros.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + native.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // A file already at the new name makes the rename fail; replacing is left to MoveReplacing.
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  // Counted in bytes, so a name of 10 characters gives 20.
  rename->FileNameLength = DWORD(native.size() * sizeof(wchar_t));
  memcpy(rename->FileName, native.data(), native.size() * sizeof(wchar_t));
  const bool renamed = ::SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size())) != FALSE;
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  ::SetLastError(renamed ? ERROR_SUCCESS : error);
  return renamed;
}

// Opens the folder by its path and makes nothing. A link in the path is followed here; the refusal
// of links begins with the entries below this folder.
bool OpenFolder(const char* path, HeldFolder& folder) {
  // A path kept from an earlier handle would make IsItself compare against the wrong folder.
  folder.Where.clear();
  folder.Handle = FromHandle(::CreateFileW(WideName(path).c_str(), kFolderAccess | SYNCHRONIZE, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder.Handle == NoFile) {
    // The system says "file not found" when just the last part is missing; callers asked for a
    // folder, so they get the missing-path error.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

bool OpenSubFolder(HeldFolder& parent, const char* name, HeldFolder& folder) {
  const std::wstring wide = WideName(name);
  HANDLE handle = OpenRelative(AsHandle(parent.Handle), wide, kFolderAccess, kShareAll, nt::kOpenIf, nt::kDirectoryFile);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Also a folder reported as made just now, which under Wine may be a link planted meanwhile.
  if (!InParent(handle, parent)) return Refuse(handle);
  folder.Handle = FromHandle(handle);
  folder.Where.clear();
  return true;
}

intptr_t CreateFileIn(HeldFolder& parent, const char* name) {
  const std::wstring wide = WideName(name);
  constexpr ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE;
  // A new file cannot be a link, and making one never follows a link of that name; only a name
  // that is taken is opened, looked at through its handle, and cut.
  HANDLE file = OpenRelative(AsHandle(parent.Handle), wide, access, 0, nt::kCreate, nt::kNonDirectoryFile);
  if (file != INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_SUCCESS);
    return FromHandle(file);
  }
  if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) return NoFile;
  file = OpenRelative(AsHandle(parent.Handle), wide, access, 0, nt::kOpen, nt::kNonDirectoryFile);
  if (file == INVALID_HANDLE_VALUE) {
    // Taken, yet not there when opened: a link that leads nowhere (as Wine opens a host link).
    if (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND) ::SetLastError(kStoppedOnSymlink);
    return NoFile;
  }
  if (!IsItself(file, parent, wide)) return Refuse(file), NoFile;
  if (!::SetEndOfFile(file)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return NoFile;
  }
  // As a create-always of an existing file reports it.
  ::SetLastError(ERROR_ALREADY_EXISTS);
  return FromHandle(file);
}

// Can be called again on a closed folder: the handle is reset to NoFile, and a second call does
// nothing.
void CloseFolder(HeldFolder& folder) {
  if (folder.Handle != NoFile) ::CloseHandle(AsHandle(folder.Handle));
  folder.Handle = NoFile;
  folder.Where.clear();
}
bool MakeFolder(const char* path) { return ::CreateDirectoryA(path, nullptr) != FALSE; }
bool RemoveFolder(const char* path) { return ::RemoveDirectoryA(path) != FALSE; }

std::string TempFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof buffer, buffer);
  // A result as large as the buffer or larger is the size needed, not a length, so nothing usable
  // was written; that case and failure both give an empty string.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// FALSE allows a file already at the new path to be overwritten.
bool CopyFileOver(const char* from, const char* to) { return ::CopyFileA(from, to, FALSE) != FALSE; }

intptr_t OpenRemovedOnClose(const char* path) {
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  // Only the right to delete is held, so that starting the program (which opens it for running,
  // sharing reading and deleting) is not refused.
  return FromHandle(::CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

bool StartProcess(const std::string& commandLine, intptr_t inherited) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;  // CreateProcessA may write into the line
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherited != NoFile ? TRUE : FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

uint32_t ProcessId() { return ::GetCurrentProcessId(); }

bool WaitForProcess(uint32_t id, uint32_t milliseconds) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  // A process that cannot be opened is taken as already ended, so there is nothing to wait for.
  if (!process) return true;
  // False means that the time ran out or the wait failed.
  const bool ended = ::WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

// With no new name the delayed move becomes a deletion at the next start of the system.
bool RemoveAtRestart(const char* path) { return ::MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE; }
void Pause(uint32_t milliseconds) { ::Sleep(milliseconds); }

namespace {

DWORD WINAPI RunThread(void* start) {
  const auto* s = static_cast<const ThreadStart*>(start);
  s->run(s->context);
  return 0;
}

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

}  // namespace

void* StartThread(const ThreadStart* start) {
  return ::CreateThread(nullptr, 0, RunThread, const_cast<ThreadStart*>(start), 0, nullptr);
}

void JoinThread(void* thread) {
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

void Lock(void** lock) { ::AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(lock)); }
void Unlock(void** lock) { ::ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(lock)); }
void SleepOn(void** condition, void** lock) {
  ::SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(condition), reinterpret_cast<PSRWLOCK>(lock),
                              INFINITE, 0);
}
void WakeAll(void** condition) { ::WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(condition)); }

bool SystemBox(const char* title, const char* text, bool yesNo, bool error) {
  // A question keeps its own icon even when error is set; error only chooses between the two icons
  // of the plain box.
  const UINT style = (yesNo ? MB_YESNO | MB_ICONQUESTION : MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION)) |
                     MB_SETFOREGROUND;
  return ::MessageBoxA(nullptr, text, title, style) == (yesNo ? IDYES : IDOK);
}
uint32_t FileAttributes(const char* path) { return ::GetFileAttributesA(path); }
bool SetAttributes(const char* path, uint32_t attributes) { return ::SetFileAttributesA(path, attributes) != FALSE; }

std::string CurrentDirectory() {
  std::string text(MAX_PATH, '\0');
  DWORD n = ::GetCurrentDirectoryA(DWORD(text.size()), text.data());
  // A path of 300 characters does not fit in 260, so the call returns 301, the size with the
  // closing null; the second call then returns 300.
  if (n >= text.size()) {
    text.resize(n);
    n = ::GetCurrentDirectoryA(DWORD(text.size()), text.data());
  }
  // If the folder changed to a longer path between the calls, the result is again too large and
  // gives an empty string, as failure does.
  text.resize(n < text.size() ? n : 0);
  return text;
}

bool ChangeDirectory(const char* path) { return ::SetCurrentDirectoryA(path) != FALSE; }
uint32_t SystemDirectory(char* buffer, uint32_t size) { return ::GetSystemDirectoryA(buffer, size); }

std::string CommandLine() { return ::GetCommandLineA(); }

std::string ModuleFileName(void* module) {
  std::string text(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(static_cast<HMODULE>(module), text.data(), DWORD(text.size()));
    if (n == 0) return std::string();
    // A full buffer means that the name was cut off, so the buffer doubles, from 260 to 520 and
    // on, until the result is smaller than it.
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(text.size() * 2);
  }
}

uint32_t LogicalDrives() { return ::GetLogicalDrives(); }

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  std::string pattern = path;
  // C:\App becomes C:\App\*, while C: becomes C:* and still means the current folder of that
  // drive. An empty path lists the current folder.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    // Entries are added behind what the vector already holds, "." and ".." among them; the caller
    // filters those.
    entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileA(find, &data));
  // The loop ends at the last entry and on an error alike, and only this code tells them apart. It
  // is read before FindClose can change it.
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  ::SetLastError(error);
  return error == ERROR_NO_MORE_FILES;
}

void* CurrentUserKey() { return HKEY_CURRENT_USER; }

uint32_t KeyCreate(void* key, const char* subKey, uint32_t options, uint32_t access, void** result,
                   uint32_t* disposition) {
  HKEY created = nullptr;
  DWORD how = 0;
  const LONG status = ::RegCreateKeyExA(AsKey(key), subKey, 0, nullptr, options, access, nullptr, &created, &how);
  *result = created;
  // Tells whether the key was made or was already there; it is zero when the call failed.
  if (disposition) *disposition = how;
  return uint32_t(status);
}

uint32_t KeyOpen(void* key, const char* subKey, uint32_t options, uint32_t access, void** result) {
  HKEY opened = nullptr;
  const LONG status = ::RegOpenKeyExA(AsKey(key), subKey, options, access, &opened);
  *result = opened;
  return uint32_t(status);
}

uint32_t KeySetValue(void* key, const char* name, uint32_t type, const void* data, uint32_t size) {
  return uint32_t(::RegSetValueExA(AsKey(key), name, 0, type, static_cast<const BYTE*>(data), size));
}

uint32_t KeyQueryValue(void* key, const char* name, uint32_t* type, std::string* data) {
  DWORD kind = 0, size = 0;
  // Without a buffer the call reports only type and size. When data is null that is all that is
  // done, which makes this a test for the value's existence.
  LONG status = ::RegQueryValueExA(AsKey(key), name, nullptr, &kind, nullptr, &size);
  // The value may grow between the two calls: ask again with the size it reports.
  while (status == ERROR_SUCCESS && data) {
    data->resize(size);
    DWORD got = size;
    status = ::RegQueryValueExA(AsKey(key), name, nullptr, &kind, reinterpret_cast<BYTE*>(data->data()), &got);
    if (status == ERROR_MORE_DATA) {
      size = got;
      status = ERROR_SUCCESS;
      continue;
    }
    // The value may also have shrunk, so the string is cut to what was really read. For text this
    // includes a closing null if one was stored.
    if (status == ERROR_SUCCESS) data->resize(got);
    break;
  }
  if (status == ERROR_SUCCESS && type) *type = kind;
  return uint32_t(status);
}

uint32_t KeyDeleteValue(void* key, const char* name) { return uint32_t(::RegDeleteValueA(AsKey(key), name)); }

uint32_t KeyDelete(void* key, const char* subKey) {
  // The system removes a key with subkeys on some versions and refuses on others; the portable call
  // removes only a key without any, so it looks first.
  HKEY opened = nullptr;
  // Opened only to count the subkeys; KEY_READ includes the right to query them.
  LONG status = ::RegOpenKeyExA(AsKey(key), subKey, 0, KEY_READ, &opened);
  if (status != ERROR_SUCCESS) return uint32_t(status);
  DWORD subkeys = 0;
  status = ::RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
  ::RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return uint32_t(status);
  if (subkeys != 0) return ERROR_ACCESS_DENIED;
  return uint32_t(::RegDeleteKeyA(AsKey(key), subKey));
}

uint32_t KeyClose(void* key) { return uint32_t(::RegCloseKey(AsKey(key))); }

// This takes no reference on the module, so the handle must not be passed to UnloadModule.
void* OwnModule() { return ::GetModuleHandleA(nullptr); }

void OwnImage(const unsigned char** image, uint64_t* size, uint64_t* fileSize) {
  const auto* base = reinterpret_cast<const unsigned char*>(::GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // The loaded image begins with the DOS header, whose e_lfanew is the distance from there to the
  // PE headers.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  *image = base;
  *size = nt->OptionalHeader.SizeOfImage;
  *fileSize = 0;
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, sizeof path / sizeof *path);
  // When the path cannot be had, fileSize stays zero while image and size are already set. A
  // result as large as the buffer means a cut-off path.
  if (n == 0 || n >= sizeof path / sizeof *path) return;
  // Reading the size needs no more than the attribute right, and the full sharing keeps this open
  // from clashing with other users of the file.
  HANDLE file = ::CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER length;
  if (::GetFileSizeEx(file, &length)) *fileSize = uint64_t(length.QuadPart);
  ::CloseHandle(file);
}

void* LoadResourceFile(const char* path) {
  // Mapped for its resources only: none of the file's code runs and its imports are not loaded.
  return ::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

void UnloadModule(void* module) { ::FreeLibrary(static_cast<HMODULE>(module)); }

namespace {

// Ends the enumeration at the first name: one is enough to know.
BOOL CALLBACK NoteFirstName(HMODULE, LPCSTR, LPSTR, LONG_PTR found) {
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

}  // namespace

bool HasItemsOfType(void* module, uint16_t type) {
  // Stays false when the type does not exist or the enumeration fails, since the callback is then
  // never called.
  bool any = false;
  ::EnumResourceNamesA(static_cast<HMODULE>(module), MAKEINTRESOURCEA(type), NoteFirstName, reinterpret_cast<LONG_PTR>(&any));
  return any;
}

bool FindItem(void* module, uint16_t type, const char* name, const unsigned char** memory, uint32_t* size) {
  const HMODULE handle = static_cast<HMODULE>(module);
  HRSRC found = ::FindResourceA(handle, name, MAKEINTRESOURCEA(type));
  if (!found) return false;
  // The resource is read where the module is mapped, so nothing is freed afterwards and the
  // pointer is good until the module is unloaded.
  HGLOBAL loaded = ::LoadResource(handle, found);
  if (!loaded) return false;
  *memory = static_cast<const unsigned char*>(::LockResource(loaded));
  *size = ::SizeofResource(handle, found);
  // An item of size zero counts as found even without a pointer to its data.
  return *memory != nullptr || *size == 0;
}

// COM is loaded and joined when the program first makes an object, not when it asks to join at
// start: loading ole32 with the libraries it needs and joining the apartment cost more than the
// installer's window itself (under Wine), and the first object is made only at the end of an
// install. The thread leaves as often as it joined. The program has one thread.
namespace {
int pendingJoins = 0;  // joins asked for and not made yet
int madeJoins = 0;     // joins made, to be left

struct Ole32 {
  decltype(&::CoInitialize) Initialize = nullptr;
  decltype(&::CoUninitialize) Uninitialize = nullptr;
  decltype(&::CoCreateInstance) CreateInstance = nullptr;
};

const Ole32* LoadOle32() {
  // Loaded once and never unloaded, so the pointers stay good for the life of the program; a
  // failed load is remembered too.
  static const Ole32 ole = [] {
    Ole32 loaded;
    if (HMODULE module = ::LoadLibraryW(L"ole32.dll")) {
      loaded.Initialize = reinterpret_cast<decltype(&::CoInitialize)>(reinterpret_cast<void*>(::GetProcAddress(module, "CoInitialize")));
      loaded.Uninitialize = reinterpret_cast<decltype(&::CoUninitialize)>(reinterpret_cast<void*>(::GetProcAddress(module, "CoUninitialize")));
      loaded.CreateInstance = reinterpret_cast<decltype(&::CoCreateInstance)>(reinterpret_cast<void*>(::GetProcAddress(module, "CoCreateInstance")));
    }
    return loaded;
  }();
  // All three calls or none: a caller that gets a pointer may use each member without testing it.
  return ole.Initialize && ole.Uninitialize && ole.CreateInstance ? &ole : nullptr;
}
}  // namespace

int32_t ComEnter() {
  ++pendingJoins;
  // Answers as the real call would: S_OK for the first join and S_FALSE for a further one,
  // although nothing has been joined yet.
  return pendingJoins + madeJoins == 1 ? S_OK : S_FALSE;
}

void ComLeave() {
  // A join not made yet is simply cancelled. After two calls of ComEnter and one object,
  // pendingJoins is 0 and madeJoins 2, so the two calls of ComLeave that follow each leave COM for
  // real.
  if (pendingJoins > 0) {
    --pendingJoins;
  } else if (madeJoins > 0) {
    --madeJoins;
    // The pointer cannot be null here, because madeJoins rises only after ole32 was loaded with
    // all three calls.
    LoadOle32()->Uninitialize();
  }
}

int32_t CreateShellLink(uint32_t context, void** link, void** file) {
  *link = nullptr;
  *file = nullptr;
  const Ole32* ole = LoadOle32();
  if (!ole) return CO_E_DLLNOTFOUND;
  // Makes up for the joins put off by ComEnter. Each is tried once, and only those that succeed
  // are counted, so that Uninitialize is never called for a failed one.
  for (; pendingJoins > 0; --pendingJoins)
    if (SUCCEEDED(ole->Initialize(nullptr))) ++madeJoins;
  IShellLinkA* object = nullptr;
  HRESULT hr = ole->CreateInstance(CLSID_ShellLink, nullptr, context, IID_IShellLinkA, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  IPersistFile* persist = nullptr;
  hr = object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (FAILED(hr)) {
    // Without its file interface the link is of no use to the caller, so the only reference is
    // dropped before returning.
    object->Release();
    return hr;
  }
  *link = object;
  *file = persist;
  return S_OK;
}

// Works for both pointers from CreateShellLink, because each COM interface begins with the methods
// of IUnknown. The pointer must not be null.
void Release(void* object) { static_cast<IUnknown*>(object)->Release(); }

int32_t LinkGet(void* link, LinkText what, char* buffer, int size) {
  switch (what) {
    // The two extra arguments say that no file details are wanted and that the path should come in
    // its standard form.
    case LinkText::Path: return AsLink(link)->GetPath(buffer, size, nullptr, 0);
    case LinkText::Arguments: return AsLink(link)->GetArguments(buffer, size);
    case LinkText::WorkingDirectory: return AsLink(link)->GetWorkingDirectory(buffer, size);
    case LinkText::Description: return AsLink(link)->GetDescription(buffer, size);
  }
  // Reached only by a value outside the enumeration.
  return E_INVALIDARG;
}

int32_t LinkSet(void* link, LinkText what, const char* text) {
  switch (what) {
    case LinkText::Path: return AsLink(link)->SetPath(text);
    case LinkText::Arguments: return AsLink(link)->SetArguments(text);
    case LinkText::WorkingDirectory: return AsLink(link)->SetWorkingDirectory(text);
    case LinkText::Description: return AsLink(link)->SetDescription(text);
  }
  return E_INVALIDARG;
}

int32_t LinkGetIconLocation(void* link, char* buffer, int size, int* index) {
  return AsLink(link)->GetIconLocation(buffer, size, index);
}
int32_t LinkSetIconLocation(void* link, const char* path, int index) { return AsLink(link)->SetIconLocation(path, index); }
int32_t LinkGetShowCmd(void* link, int* show) { return AsLink(link)->GetShowCmd(show); }
int32_t LinkSetShowCmd(void* link, int show) { return AsLink(link)->SetShowCmd(show); }
int32_t LinkGetHotkey(void* link, uint16_t* hotkey) {
  // Starts at zero, so that the caller gets a defined value even when the call fails.
  WORD key = 0;
  const HRESULT hr = AsLink(link)->GetHotkey(&key);
  *hotkey = key;
  return hr;
}
int32_t LinkSetHotkey(void* link, uint16_t hotkey) { return AsLink(link)->SetHotkey(hotkey); }

// S_OK means changed since the last save and S_FALSE unchanged; both are success codes, so the
// caller must compare the value itself.
int32_t FileIsDirty(void* file) { return AsFile(file)->IsDirty(); }
int32_t FileLoad(void* file, const char16_t* name, uint32_t mode) { return AsFile(file)->Load(Wide(name), mode); }
int32_t FileSave(void* file, const char16_t* name, bool remember) {
  return AsFile(file)->Save(Wide(name), remember ? TRUE : FALSE);
}
int32_t FileSaveCompleted(void* file, const char16_t* name) { return AsFile(file)->SaveCompleted(Wide(name)); }

uint32_t AnsiCodePage() { return ::GetACP(); }

int MultiByteToWide(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out, int outSize) {
  // With outSize 0 nothing is written and the result is the number of units needed;
  // platform::WideFromAnsi relies on this.
  return ::MultiByteToWideChar(codePage, flags, text, length, reinterpret_cast<wchar_t*>(out), outSize);
}

int WideToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out, int outSize,
                    const char* defaultChar, bool* usedDefaultChar) {
  // The system writes a BOOL, which is an int and larger than bool, so the caller's variable
  // cannot be passed directly.
  BOOL used = FALSE;
  // The UTF code pages refuse the default-character arguments; the others must never put a
  // look-alike ("e" for "ę") where the default character belongs.
  const bool utf = codePage == CP_UTF7 || codePage == CP_UTF8;
  if (!utf) flags |= WC_NO_BEST_FIT_CHARS;
  const int n = ::WideCharToMultiByte(codePage, flags, Wide(text), length, out, outSize, utf ? nullptr : defaultChar,
                                      utf || !usedDefaultChar ? nullptr : &used);
  // For the UTF code pages the system was not asked, so the answer is false.
  if (usedDefaultChar) *usedDefaultChar = used != FALSE;
  return n;
}

}  // namespace winapi
