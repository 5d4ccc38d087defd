#pragma once
// The calls of the Windows API that the win32 backend makes, behind names of our own and plain
// types, so that only WinApi.cpp includes <windows.h> and the portable names (GetLastError, HKEY,
// GUID, CreateWindow...) never meet its macros. Handles are pointer-sized integers or void*.
#include <cstdint>
#include <string>
#include <vector>

namespace winapi {

uint32_t LastError();
void SetLastError(uint32_t code);

// Files. A file handle is -1 when the call failed.
constexpr intptr_t NoFile = -1;
// Create always, for reading and writing, with no sharing. With openLink, a link (reparse point)
// under that name is opened itself instead of what it leads to.
intptr_t CreateFileAlways(const char* path, bool openLink = false);
constexpr uint32_t ReparsePointAttribute = 0x400;
// Open an existing file for reading, shared with readers.
intptr_t OpenForReading(const char* path);
bool Write(intptr_t file, const void* data, uint32_t size, uint32_t* written);
bool Read(intptr_t file, void* data, uint32_t size, uint32_t* read);
bool Close(intptr_t file);
// Both act on the name itself: a link there is removed or renamed, never what it leads to; where
// the system cannot tell them apart (a host link under Wine) they fail with ERROR_STOPPED_ON_SYMLINK.
bool RemoveFile(const char* path);
bool RenameFile(const char* from, const char* to);
// The system's MoveFileExA with those flags.
bool MoveReplacing(const char* from, const char* to, uint32_t flags);

// A folder held open for making what lies below it, by handle, so that no name is looked up twice.
// Where is the folder's own path as the system reports it, asked once when first needed.
struct HeldFolder {
  intptr_t Handle = NoFile;
  std::u16string Where;
};
// Opens the folder at path wherever it leads (the caller chose it).
bool OpenFolder(const char* path, HeldFolder& folder);
// Opens the sub-folder name of parent, made when missing; a link (reparse point) there fails with
// ERROR_STOPPED_ON_SYMLINK, a file with ERROR_PATH_NOT_FOUND.
bool OpenSubFolder(HeldFolder& parent, const char* name, HeldFolder& folder);
// Creates the file name in parent, or cuts an existing one to zero length, for reading and writing
// with no sharing; a link there fails with ERROR_STOPPED_ON_SYMLINK and is left as it was.
intptr_t CreateFileIn(HeldFolder& parent, const char* name);
void CloseFolder(HeldFolder& folder);
bool MakeFolder(const char* path);
// Removes an empty folder (a link there is removed itself, never what it leads to).
bool RemoveFolder(const char* path);
uint32_t FileAttributes(const char* path);
bool SetAttributes(const char* path, uint32_t attributes);
std::string CurrentDirectory();
bool ChangeDirectory(const char* path);
uint32_t SystemDirectory(char* buffer, uint32_t size);
std::string ModuleFileName(void* module);
// The process's command line as it was given, in the system code page.
std::string CommandLine();
uint32_t LogicalDrives();
struct FolderEntry {
  std::string Name;
  bool Folder;
};
// Every entry of the folder, "." and ".." included; false when it cannot be listed.
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries);

// Registry. Keys are the system's handles; CurrentUserKey() is the predefined root.
void* CurrentUserKey();
uint32_t KeyCreate(void* key, const char* subKey, uint32_t options, uint32_t access, void** result,
                   uint32_t* disposition);
uint32_t KeyOpen(void* key, const char* subKey, uint32_t options, uint32_t access, void** result);
uint32_t KeySetValue(void* key, const char* name, uint32_t type, const void* data, uint32_t size);
// Reads the value's type and bytes, growing the buffer as the value needs.
uint32_t KeyQueryValue(void* key, const char* name, uint32_t* type, std::string* data);
uint32_t KeyClose(void* key);
uint32_t KeyDeleteValue(void* key, const char* name);
// Removes a key that has no subkeys; ERROR_ACCESS_DENIED for one that has.
uint32_t KeyDelete(void* key, const char* subKey);

// Resources. A module is the system's module handle.
void* OwnModule();
// The program's own image as the loader mapped it, its size, and the size of the file it came
// from (0 when the file cannot be asked).
void OwnImage(const unsigned char** image, uint64_t* size, uint64_t* fileSize);
// Maps another executable for its resources only; null on failure.
void* LoadResourceFile(const char* path);
void UnloadModule(void* module);
// True when the module holds at least one item of the type.
bool HasItemsOfType(void* module, uint16_t type);
// Finds, loads and locks an item; false when the module has none of that type and name.
bool FindItem(void* module, uint16_t type, const char* name, const unsigned char** memory, uint32_t* size);

// COM and the system's shell-link object.
int32_t ComEnter();
void ComLeave();
// Creates the system's shell-link object; *link is its IShellLinkA and *file its IPersistFile.
int32_t CreateShellLink(uint32_t context, void** link, void** file);
void Release(void* object);
enum class LinkText { Path, Arguments, WorkingDirectory, Description };
int32_t LinkGet(void* link, LinkText what, char* buffer, int size);
int32_t LinkSet(void* link, LinkText what, const char* text);
int32_t LinkGetIconLocation(void* link, char* buffer, int size, int* index);
int32_t LinkSetIconLocation(void* link, const char* path, int index);
int32_t LinkGetShowCmd(void* link, int* show);
int32_t LinkSetShowCmd(void* link, int show);
int32_t LinkGetHotkey(void* link, uint16_t* hotkey);
int32_t LinkSetHotkey(void* link, uint16_t hotkey);
int32_t FileIsDirty(void* file);
int32_t FileLoad(void* file, const char16_t* name, uint32_t mode);
int32_t FileSave(void* file, const char16_t* name, bool remember);
int32_t FileSaveCompleted(void* file, const char16_t* name);

// Processes, for a program that removes its own file once it has ended.
std::string TempFolder();
// Copies a file, replacing the one at to.
bool CopyFileOver(const char* from, const char* to);
// Opens an existing file so that the system removes it once the last handle to it is closed, also
// one a started program inherited; others may still read it and run it. NoFile on failure.
intptr_t OpenRemovedOnClose(const char* path);
// Starts a program with no window of its own to show (the command line holds the quoted program).
// With inherited, the program gets that handle (the only one this process makes inheritable).
bool StartProcess(const std::string& commandLine, intptr_t inherited = NoFile);
uint32_t ProcessId();
// Waits until the process has ended (true, also when there is no such process) or the time is up.
bool WaitForProcess(uint32_t id, uint32_t milliseconds);
// Asks the system to remove the file when it next starts (needs the right to do so).
bool RemoveAtRestart(const char* path);
void Pause(uint32_t milliseconds);

// A thread of the program's own running start->run(start->context), and a lock with one condition:
// each of the two is the size of a pointer, zero when new. StartThread gives null when the system
// gives no thread; *start stays until JoinThread has waited for the thread to end and let it go.
struct ThreadStart {
  void (*run)(void*);
  void* context;
};
void* StartThread(const ThreadStart* start);
void JoinThread(void* thread);
void Lock(void** lock);
void Unlock(void** lock);
// With the lock held: lets it go until WakeAll, then holds it again.
void SleepOn(void** condition, void** lock);
void WakeAll(void** condition);
// A plain message box of the system: OK alone, or Yes and No (true for Yes).
bool SystemBox(const char* title, const char* text, bool yesNo, bool error);

// The system code page.
uint32_t AnsiCodePage();
int MultiByteToWide(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out, int outSize);
int WideToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out, int outSize,
                    const char* defaultChar, bool* usedDefaultChar);

}  // namespace winapi
