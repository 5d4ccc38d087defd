#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <map>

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

// Folders held open by handle for the entries of one target folder, so that a large install opens
// each of its folders once: the folder's handle, and each sub-folder's under its path as given.
// Every other change of files lets go of them: a held folder never stands in the way of removing
// it, and a folder renamed or removed meanwhile is looked up again.
class HeldFolders {
 public:
  ~HeldFolders() { Clear(); }
  // Makes room for the folders of one entry of this folder argument, letting go of any other's.
  void Prepare(const std::string& folder, size_t steps) {
    if (folder != folder_ || held_.size() + steps > kMost) {
      Clear();
      folder_ = folder;
    }
  }
  // The held folder for the sub-folder path ("" is the folder itself), closed when not held yet.
  winapi::HeldFolder& Of(const std::string& step) { return held_[step]; }
  void Clear() {
    for (auto& [step, held] : held_) winapi::CloseFolder(held);
    held_.clear();
    folder_.clear();
  }

 private:
  // Handles held at most: enough for the folders of a large installer.
  static constexpr size_t kMost = 128;
  std::string folder_;
  std::map<std::string, winapi::HeldFolder> held_;
};
HeldFolders heldFolders;

}  // namespace

uint32_t GetLastError() { return winapi::LastError(); }
void SetLastError(uint32_t code) { winapi::SetLastError(code); }

uint32_t GetFileAttributesA(const std::string& path) { return winapi::FileAttributes(path.c_str()); }

bool SetFileAttributesA(const std::string& path, uint32_t attributes) {
  heldFolders.Clear();
  return winapi::SetAttributes(path.c_str(), attributes);
}

bool CreateDirectoryA(const std::string& path) {
  heldFolders.Clear();
  return winapi::MakeFolder(path.c_str());
}

bool RemoveDirectoryA(const std::string& path) {
  heldFolders.Clear();
  return winapi::RemoveFolder(path.c_str());
}

bool DeleteFileA(const std::string& path) {
  heldFolders.Clear();
  return winapi::RemoveFile(path.c_str());
}

bool MoveFileA(const std::string& existingPath, const std::string& newPath) {
  heldFolders.Clear();
  return winapi::RenameFile(existingPath.c_str(), newPath.c_str());
}

bool MoveFileExA(const std::string& existingPath, const std::string& newPath, uint32_t flags) {
  heldFolders.Clear();
  return winapi::MoveReplacing(existingPath.c_str(), newPath.c_str(), flags);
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

FileHandle CreateFileA(const std::string& path) {
  heldFolders.Clear();
  return FileHandle(winapi::CreateFileAlways(path.c_str()));
}

namespace {


// A name no file may have: a character the system refuses, or nothing left once the trailing dots
// and spaces that the file interface drops are gone.
bool ValidName(std::string& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"|?*", c)) return false;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return !name.empty();
}

// Walks the entry's folders from the held ones, opening and making what is missing, each relative
// to the handle of the one before, and creates the file in the last.
FileHandle CreateHeld(const std::string& folder, const std::vector<std::string>& parts) {
  heldFolders.Prepare(folder, parts.size());
  winapi::HeldFolder* parent = &heldFolders.Of("");
  if (parent->Handle == winapi::NoFile && !winapi::OpenFolder(folder.c_str(), *parent)) return FileHandle();
  std::string step;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    step += (i ? "\\" : "") + parts[i];
    winapi::HeldFolder& next = heldFolders.Of(step);
    if (next.Handle == winapi::NoFile && !winapi::OpenSubFolder(*parent, parts[i].c_str(), next)) return FileHandle();
    parent = &next;
  }
  return FileHandle(winapi::CreateFileIn(*parent, parts.back().c_str()));
}

}  // namespace

FileHandle CreateFileBelow(const std::string& folder, const std::string& entry) {
  if (entry.empty() || entry.back() == '\\' || entry.back() == '/') return Fail(ERROR_INVALID_NAME), FileHandle();
  std::vector<std::string> parts;
  for (size_t i = 0, start = 0; i <= entry.size(); ++i) {
    if (i < entry.size() && entry[i] != '\\' && entry[i] != '/') continue;
    std::string part = entry.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || !ValidName(part)) return Fail(ERROR_INVALID_NAME), FileHandle();
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return Fail(ERROR_INVALID_NAME), FileHandle();
  FileHandle file = CreateHeld(folder, parts);
  if (file.Valid()) return file;
  // A held folder may have been removed or moved since: once more from the folder's path.
  const uint32_t error = winapi::LastError();
  if (error == ERROR_STOPPED_ON_SYMLINK || error == ERROR_INVALID_NAME) return file;
  heldFolders.Clear();
  return CreateHeld(folder, parts);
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
