// The one file of the backend that includes <windows.h>.
#include "platform/win32/WinApi.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace winapi {

namespace {

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }
intptr_t FromHandle(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<intptr_t>(handle); }
HKEY AsKey(void* key) { return static_cast<HKEY>(key); }
IShellLinkA* AsLink(void* link) { return static_cast<IShellLinkA*>(link); }
IPersistFile* AsFile(void* file) { return static_cast<IPersistFile*>(file); }
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

}  // namespace

uint32_t LastError() { return ::GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

intptr_t CreateFileAlways(const char* path, bool openLink) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (openLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return FromHandle(::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr));
}
static_assert(ReparsePointAttribute == FILE_ATTRIBUTE_REPARSE_POINT);

intptr_t OpenForReading(const char* path) {
  return FromHandle(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Write(intptr_t file, const void* data, uint32_t size, uint32_t* written) {
  DWORD done = 0;
  const BOOL ok = ::WriteFile(AsHandle(file), data, size, &done, nullptr);
  *written = done;
  return ok != FALSE;
}

bool Read(intptr_t file, void* data, uint32_t size, uint32_t* read) {
  DWORD done = 0;
  const BOOL ok = ::ReadFile(AsHandle(file), data, size, &done, nullptr);
  *read = done;
  return ok != FALSE;
}

bool Close(intptr_t file) { return ::CloseHandle(AsHandle(file)) != FALSE; }
bool RemoveFile(const char* path) { return ::DeleteFileA(path) != FALSE; }
bool RenameFile(const char* from, const char* to) { return ::MoveFileA(from, to) != FALSE; }
bool MakeFolder(const char* path) { return ::CreateDirectoryA(path, nullptr) != FALSE; }
uint32_t FileAttributes(const char* path) { return ::GetFileAttributesA(path); }
bool SetAttributes(const char* path, uint32_t attributes) { return ::SetFileAttributesA(path, attributes) != FALSE; }

std::string CurrentDirectory() {
  std::string text(MAX_PATH, '\0');
  DWORD n = ::GetCurrentDirectoryA(DWORD(text.size()), text.data());
  if (n >= text.size()) {
    text.resize(n);
    n = ::GetCurrentDirectoryA(DWORD(text.size()), text.data());
  }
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
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileA(find, &data));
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
    if (status == ERROR_SUCCESS) data->resize(got);
    break;
  }
  if (status == ERROR_SUCCESS && type) *type = kind;
  return uint32_t(status);
}

uint32_t KeyClose(void* key) { return uint32_t(::RegCloseKey(AsKey(key))); }

void* OwnModule() { return ::GetModuleHandleA(nullptr); }

void* LoadResourceFile(const char* path) {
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
  bool any = false;
  ::EnumResourceNamesA(static_cast<HMODULE>(module), MAKEINTRESOURCEA(type), NoteFirstName, reinterpret_cast<LONG_PTR>(&any));
  return any;
}

bool FindItem(void* module, uint16_t type, const char* name, const unsigned char** memory, uint32_t* size) {
  const HMODULE handle = static_cast<HMODULE>(module);
  HRSRC found = ::FindResourceA(handle, name, MAKEINTRESOURCEA(type));
  if (!found) return false;
  HGLOBAL loaded = ::LoadResource(handle, found);
  if (!loaded) return false;
  *memory = static_cast<const unsigned char*>(::LockResource(loaded));
  *size = ::SizeofResource(handle, found);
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
  static const Ole32 ole = [] {
    Ole32 loaded;
    if (HMODULE module = ::LoadLibraryW(L"ole32.dll")) {
      loaded.Initialize = reinterpret_cast<decltype(&::CoInitialize)>(reinterpret_cast<void*>(::GetProcAddress(module, "CoInitialize")));
      loaded.Uninitialize = reinterpret_cast<decltype(&::CoUninitialize)>(reinterpret_cast<void*>(::GetProcAddress(module, "CoUninitialize")));
      loaded.CreateInstance = reinterpret_cast<decltype(&::CoCreateInstance)>(reinterpret_cast<void*>(::GetProcAddress(module, "CoCreateInstance")));
    }
    return loaded;
  }();
  return ole.Initialize && ole.Uninitialize && ole.CreateInstance ? &ole : nullptr;
}
}  // namespace

int32_t ComEnter() {
  ++pendingJoins;
  return pendingJoins + madeJoins == 1 ? S_OK : S_FALSE;
}

void ComLeave() {
  if (pendingJoins > 0) {
    --pendingJoins;
  } else if (madeJoins > 0) {
    --madeJoins;
    LoadOle32()->Uninitialize();
  }
}

int32_t CreateShellLink(uint32_t context, void** link, void** file) {
  *link = nullptr;
  *file = nullptr;
  const Ole32* ole = LoadOle32();
  if (!ole) return CO_E_DLLNOTFOUND;
  for (; pendingJoins > 0; --pendingJoins)
    if (SUCCEEDED(ole->Initialize(nullptr))) ++madeJoins;
  IShellLinkA* object = nullptr;
  HRESULT hr = ole->CreateInstance(CLSID_ShellLink, nullptr, context, IID_IShellLinkA, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  IPersistFile* persist = nullptr;
  hr = object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (FAILED(hr)) {
    object->Release();
    return hr;
  }
  *link = object;
  *file = persist;
  return S_OK;
}

void Release(void* object) { static_cast<IUnknown*>(object)->Release(); }

int32_t LinkGet(void* link, LinkText what, char* buffer, int size) {
  switch (what) {
    case LinkText::Path: return AsLink(link)->GetPath(buffer, size, nullptr, 0);
    case LinkText::Arguments: return AsLink(link)->GetArguments(buffer, size);
    case LinkText::WorkingDirectory: return AsLink(link)->GetWorkingDirectory(buffer, size);
    case LinkText::Description: return AsLink(link)->GetDescription(buffer, size);
  }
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
  WORD key = 0;
  const HRESULT hr = AsLink(link)->GetHotkey(&key);
  *hotkey = key;
  return hr;
}
int32_t LinkSetHotkey(void* link, uint16_t hotkey) { return AsLink(link)->SetHotkey(hotkey); }

int32_t FileIsDirty(void* file) { return AsFile(file)->IsDirty(); }
int32_t FileLoad(void* file, const char16_t* name, uint32_t mode) { return AsFile(file)->Load(Wide(name), mode); }
int32_t FileSave(void* file, const char16_t* name, bool remember) {
  return AsFile(file)->Save(Wide(name), remember ? TRUE : FALSE);
}
int32_t FileSaveCompleted(void* file, const char16_t* name) { return AsFile(file)->SaveCompleted(Wide(name)); }

uint32_t AnsiCodePage() { return ::GetACP(); }

int MultiByteToWide(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out, int outSize) {
  return ::MultiByteToWideChar(codePage, flags, text, length, reinterpret_cast<wchar_t*>(out), outSize);
}

int WideToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out, int outSize,
                    const char* defaultChar, bool* usedDefaultChar) {
  BOOL used = FALSE;
  // The UTF code pages refuse the default-character arguments; the others must never put a
  // look-alike ("e" for "ę") where the default character belongs.
  const bool utf = codePage == CP_UTF7 || codePage == CP_UTF8;
  if (!utf) flags |= WC_NO_BEST_FIT_CHARS;
  const int n = ::WideCharToMultiByte(codePage, flags, Wide(text), length, out, outSize, utf ? nullptr : defaultChar,
                                      utf || !usedDefaultChar ? nullptr : &used);
  if (usedDefaultChar) *usedDefaultChar = used != FALSE;
  return n;
}

}  // namespace winapi
