#include "platform/Files.h"

#include <algorithm>

#include "platform/PieceWriter.h"
#include "platform/Resources.h"
#include "platform/TestHooks.h"
#include "platform/win32/WinApi.h"

namespace {

bool systemDirectoryUnavailable = false;
std::string moduleFileName;

// One WriteFile call takes a 32-bit count; larger writes go in pieces of this size.
constexpr uint64_t kLargestWrite = uint64_t(1) << 30;

bool Fail(uint32_t code) {
  winapi::SetLastError(code);
  return false;
}

}  // namespace

uint32_t GetLastError() { return winapi::LastError(); }
void SetLastError(uint32_t code) { winapi::SetLastError(code); }

uint32_t GetFileAttributesA(const std::string& path) { return winapi::FileAttributes(path.c_str()); }

bool SetFileAttributesA(const std::string& path, uint32_t attributes) {
  return winapi::SetAttributes(path.c_str(), attributes);
}

bool CreateDirectoryA(const std::string& path) { return winapi::MakeFolder(path.c_str()); }
bool DeleteFileA(const std::string& path) { return winapi::RemoveFile(path.c_str()); }

bool MoveFileA(const std::string& existingPath, const std::string& newPath) {
  return winapi::RenameFile(existingPath.c_str(), newPath.c_str());
}

std::string GetCurrentDirectoryA() { return winapi::CurrentDirectory(); }
bool SetCurrentDirectoryA(const std::string& path) { return winapi::ChangeDirectory(path.c_str()); }

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
  if (systemDirectoryUnavailable) return Fail(ERROR_INVALID_PARAMETER), 0;
  return winapi::SystemDirectory(buffer, size);
}

std::string GetModuleFileNameA() {
  if (!moduleFileName.empty()) return moduleFileName;
  return winapi::ModuleFileName(nullptr);
}

namespace platform {

void SetSystemDirectoryUnavailable(bool unavailable) { systemDirectoryUnavailable = unavailable; }
void SetModuleFileName(const std::string& windowsPath) { moduleFileName = windowsPath; }

}  // namespace platform

uint32_t GetLogicalDrives() { return winapi::LogicalDrives(); }

bool ListFolder(const std::string& path, std::vector<std::string>& folders, std::vector<std::string>& files) {
  folders.clear();
  files.clear();
  std::vector<winapi::FolderEntry> entries;
  if (!winapi::ListFolder(path, entries)) return false;
  for (const winapi::FolderEntry& entry : entries) {
    if (entry.Name == "." || entry.Name == "..") continue;
    (entry.Folder ? folders : files).push_back(entry.Name);
  }
  // ASCII letters without regard to case, as the posix backend orders them too.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  const auto byName = [&lower](const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(lower(a[i])), y = static_cast<unsigned char>(lower(b[i]));
      if (x != y) return x < y;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  return true;
}

bool FileHandle::Close() {
  if (handle_ == -1) return false;
  const bool closed = winapi::Close(handle_);
  handle_ = -1;
  return closed;
}

FileHandle CreateFileA(const std::string& path) { return FileHandle(winapi::CreateFileAlways(path.c_str())); }

FileHandle CreateFileBelow(const std::string& folder, const std::string& entry) {
  if (entry.empty() || entry.back() == '\\' || entry.back() == '/') return Fail(ERROR_INVALID_NAME), FileHandle();
  // Each name of the entry is looked at before it is used: a reparse point (a link or a junction)
  // below the folder ends the walk, so nothing outside the folder is reached through one.
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  size_t start = 0;
  for (;;) {
    const size_t end = entry.find_first_of("\\/", start);
    const std::string name = entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name == "..") return Fail(ERROR_INVALID_NAME), FileHandle();
    path += name;
    const uint32_t attributes = winapi::FileAttributes(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & winapi::ReparsePointAttribute))
      return Fail(ERROR_STOPPED_ON_SYMLINK), FileHandle();
    if (end == std::string::npos) break;
    if (!name.empty()) {
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!winapi::MakeFolder(path.c_str())) return FileHandle();
      } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Fail(ERROR_PATH_NOT_FOUND), FileHandle();
      }
      path += '\\';
    }
    start = end + 1;
  }
  // A link made under the name after the look is opened itself, never followed.
  return FileHandle(winapi::CreateFileAlways(path.c_str(), true));
}

bool WriteFile(FileHandle& file, const void* data, uint64_t size, uint64_t* written) {
  if (written) *written = 0;
  if (!file.Valid()) return Fail(ERROR_INVALID_HANDLE);
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint64_t done = 0;
  // The system may store less than asked; the write goes on until all is stored or a call fails.
  while (done < size) {
    uint32_t n = 0;
    const bool ok = winapi::Write(file.Handle(), bytes + done, uint32_t(std::min(size - done, kLargestWrite)), &n);
    done += n;
    if (!ok || n == 0) {
      if (written) *written = done;
      return ok ? Fail(ERROR_DISK_FULL) : false;
    }
  }
  if (written) *written = done;
  return true;
}

bool WriteFileFromResource(FileHandle& file, const ResourceItem& item, uint64_t* written) {
  return WriteFile(file, item.Memory, item.Size, written);
}

bool WriteFileFromResourceChecked(FileHandle& file, const ResourceItem& item, const PieceCheck& check,
                                  uint64_t* written) {
  // The image is mapped by the system, so each piece is read in place; pieces of it keep each check
  // inside the processor's cache, and the next one is checked while the one before is written.
  constexpr uint64_t kPiece = 256 << 10;
  constexpr size_t kAhead = 4;
  return PieceWriter::Copy(file, item.Size, kPiece, kAhead,
                           [&](uint64_t at, size_t, size_t) { return item.Memory + at; }, check, written);
}

bool CloseHandle(FileHandle& file) {
  if (!file.Valid()) return Fail(ERROR_INVALID_HANDLE);
  return file.Close();
}

bool ReadFileToString(const std::string& path, std::string& contents) {
  FileHandle file(winapi::OpenForReading(path.c_str()));
  if (!file.Valid()) return false;
  contents.clear();
  char buffer[65536];
  for (;;) {
    uint32_t n = 0;
    if (!winapi::Read(file.Handle(), buffer, sizeof buffer, &n)) return false;
    if (n == 0) return true;
    contents.append(buffer, n);
  }
}
