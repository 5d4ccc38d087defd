#pragma once
// The file-system operations of the platform, under their Windows names and with their Windows
// semantics: paths are 8-bit texts with "\" separators, letter case is ignored on look-up and kept
// on creation, and a file without write permission is read-only for everyone, root included.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DRIVE = 15,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_HANDLE_EOF = 38,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILE_TOO_LARGE = 223,
  ERROR_DIRECTORY = 267,
  ERROR_STOPPED_ON_SYMLINK = 681,
};

uint32_t GetLastError();
void SetLastError(uint32_t code);

constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

uint32_t GetFileAttributesA(const std::string& path);
// Only the read-only bit is stored; it maps to the owner-write permission.
bool SetFileAttributesA(const std::string& path, uint32_t attributes);

// True when the path names an existing folder.
bool DirectoryExists(const std::string& path);
// Creates one folder level; fails when it exists or its parent does not.
bool CreateDirectoryA(const std::string& path);
// Creates the folder and every missing parent, one level at a time; true when it exists afterwards.
// An empty path raises EInOutError "Unable to create directory". When made is given, each folder this
// call created is added to it, the topmost first.
bool ForceDirectories(const std::string& path, std::vector<std::string>* made = nullptr);
// Removes an empty folder; ERROR_DIR_NOT_EMPTY while it holds anything.
bool RemoveDirectoryA(const std::string& path);
// Fails for a missing or read-only file and for a folder.
bool DeleteFileA(const std::string& path);
// Never replaces: fails when the new name exists, also in another letter case.
bool MoveFileA(const std::string& existingPath, const std::string& newPath);
// With MOVEFILE_REPLACE_EXISTING the new name may be taken by a file, which the moved one replaces in
// one step (a reader sees the old file or the new one, never neither); a read-only file or a folder
// under the new name is not replaced. No other flag is known here.
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
bool MoveFileExA(const std::string& existingPath, const std::string& newPath, uint32_t flags);

std::string GetCurrentDirectoryA();
bool SetCurrentDirectoryA(const std::string& path);
// Copies the system directory into buffer and returns its length, or 0 on failure. When the buffer
// is too small, returns the size needed (terminating zero included) and copies nothing.
uint32_t GetSystemDirectoryA(char* buffer, uint32_t size);
// The executable's own path as a Windows path.
std::string GetModuleFileNameA();

// The drives that exist, one bit each: bit 0 for A:, bit 2 for C:, bit 25 for Z:.
uint32_t GetLogicalDrives();
// The names of a folder's subfolders and of its files ("." and ".." left out), each list ordered
// without regard to letter case. False, with both lists empty, when the folder cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>& folders, std::vector<std::string>& files);

struct ResourceItem;

// An open file. Movable, closed when it goes out of scope. It holds the backend's handle, which
// is wide enough for a pointer; -1 is no file.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(intptr_t handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  bool Valid() const { return handle_ != -1; }
  intptr_t Handle() const { return handle_; }
  bool Close();

 private:
  intptr_t handle_ = -1;
};

// Creates the file, or cuts an existing one of that name to zero length (create always), for
// reading and writing with no sharing: while it is open, a second opener fails with a sharing
// violation. An existing read-only file, a folder of that name, a missing folder or a path ending
// in a separator fail, and the existing file stays as it was.
FileHandle CreateFileA(const std::string& path);
// Creates the file entry (a path relative to folder) as CreateFileA does, making the entry's
// missing sub-folders first. The folder is taken wherever it leads, but nothing below it is
// reached through a symbolic link (or reparse point): an entry whose path meets one fails with
// ERROR_STOPPED_ON_SYMLINK, a dangling one too, and nothing outside the folder is touched. An entry
// ending in a separator, with a ".." component or with a character no file name may hold fails
// with ERROR_INVALID_NAME; a missing folder with ERROR_PATH_NOT_FOUND.
FileHandle CreateFileBelow(const std::string& folder, const std::string& entry);

// The components of such an entry for the backends' CreateFileBelow, "." and empty ones left out;
// false with ERROR_INVALID_NAME for an entry ending in a separator, holding "..", or with none.
bool SplitEntry(const std::string& entry, std::vector<std::string>& parts);
// Writes size bytes; *written tells how many were stored before a failure.
bool WriteFile(FileHandle& file, const void* data, uint64_t size, uint64_t* written);
// Writes a resource item into the file straight from the executable's image (on posix copied
// inside the kernel), continued until the whole item is written or a write fails.
bool WriteFileFromResource(FileHandle& file, const ResourceItem& item, uint64_t* written);
// Looks at a piece of an item's bytes before it is written; false stops the write.
using PieceCheck = std::function<bool(const unsigned char* bytes, size_t size)>;
// Writes a resource item into the file in pieces, each shown to check first, in order, and written
// only when check returned true for it: the bytes checked are the bytes written, and a false stops
// the write with no later byte written. The memory used stays small whatever the item's size, and
// the next piece may be read and checked while the one before is written. *written tells how much
// was stored.
bool WriteFileFromResourceChecked(FileHandle& file, const ResourceItem& item, const PieceCheck& check,
                                  uint64_t* written);
bool CloseHandle(FileHandle& file);

// Reads a whole file; false when it cannot be opened or read.
bool ReadFileToString(const std::string& path, std::string& contents);
