#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Errors.h"
#include "platform/PieceWriter.h"
#include "platform/Resources.h"
#include "platform/TestHooks.h"
#include "platform/posix/Environment.h"
#include "platform/posix/HostNames.h"
#include "platform/posix/PathTable.h"
#include "platform/posix/ResourceTable.h"

namespace platform {
bool SystemDirectoryUnavailable();
}

using platform::Resolve;
using platform::ResolvedPath;

namespace {

// The posix handle is the file descriptor.
int Descriptor(const FileHandle& file) { return int(file.Handle()); }

thread_local uint32_t lastError = ERROR_SUCCESS;

uint32_t CodeOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

bool Fail(uint32_t code) {
  lastError = code;
  return false;
}

bool FailErrno() { return Fail(CodeOf(errno)); }

// The read-only attribute is the missing owner-write bit, checked by hand so that it binds root too.
bool ReadOnly(const struct stat& info) { return !S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR); }

}  // namespace

uint32_t GetLastError() { return lastError; }
void SetLastError(uint32_t code) { lastError = code; }

uint32_t GetFileAttributesA(const std::string& path) {
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code), INVALID_FILE_ATTRIBUTES;
  if (!p.exists) return Fail(p.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND), INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(p.info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return ReadOnly(p.info) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

bool SetFileAttributesA(const std::string& path, uint32_t attributes) {
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code);
  if (!p.exists) return Fail(ERROR_FILE_NOT_FOUND);
  mode_t mode = p.info.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  if (chmod(p.host.c_str(), mode) != 0) return FailErrno();
  return true;
}

bool CreateDirectoryA(const std::string& path) {
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code);
  if (p.exists) return Fail(ERROR_ALREADY_EXISTS);
  if (!p.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
  if (mkdir(p.host.c_str(), 0777) != 0) return FailErrno();
  platform::NoteCreated(p.parentHost, p.name);
  return true;
}

bool RemoveDirectoryA(const std::string& path) {
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code);
  if (!p.exists) return Fail(p.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  if (p.isRoot) return Fail(ERROR_ACCESS_DENIED);
  // A link to a folder is no folder here (rmdir refuses it, as Windows refuses a file).
  if (!S_ISDIR(p.info.st_mode)) return Fail(ERROR_DIRECTORY);
  if (rmdir(p.host.c_str()) != 0) return FailErrno();
  platform::NoteRemoved(p.parentHost, p.name);
  return true;
}

bool DeleteFileA(const std::string& path) {
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code);
  if (!p.exists) return Fail(p.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  if (S_ISDIR(p.info.st_mode) || ReadOnly(p.info)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(p.host.c_str()) != 0) return FailErrno();
  platform::NoteRemoved(p.parentHost, p.name);
  return true;
}

bool MoveFileA(const std::string& existingPath, const std::string& newPath) {
  ResolvedPath from = Resolve(existingPath);
  if (!from.ok) return Fail(from.code);
  if (!from.exists) return Fail(from.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  ResolvedPath to = Resolve(newPath);
  if (!to.ok) return Fail(to.code);
  // A name taken in any case is taken, unless it is the file itself changing its case.
  const bool sameFile = to.exists && to.info.st_ino == from.info.st_ino && to.info.st_dev == from.info.st_dev;
  if (to.exists && !sameFile) return Fail(ERROR_ALREADY_EXISTS);
  if (!to.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
  std::string target = to.parentHost + (to.parentHost == "/" ? "" : "/") + to.name;
  if (sameFile) {
    // Keep the case asked for in the new name.
    const std::string asked = platform::HostNameOf(newPath.substr(newPath.find_last_of("\\/:") + 1));
    target = to.parentHost + (to.parentHost == "/" ? "" : "/") + asked;
    if (target == from.host) return true;
    if (rename(from.host.c_str(), target.c_str()) != 0) return FailErrno();
  } else if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return FailErrno();
    // Without RENAME_NOREPLACE in the file system, a hard link refuses to replace just as well.
    if (link(from.host.c_str(), target.c_str()) != 0) return FailErrno();
    unlink(from.host.c_str());
  }
  platform::NoteRemoved(from.parentHost, from.name);
  platform::NoteCreated(to.parentHost, target.substr(target.rfind('/') + 1));
  return true;
}

bool MoveFileExA(const std::string& existingPath, const std::string& newPath, uint32_t flags) {
  if (flags == 0) return MoveFileA(existingPath, newPath);
  if (flags != MOVEFILE_REPLACE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
  ResolvedPath from = Resolve(existingPath);
  if (!from.ok) return Fail(from.code);
  if (!from.exists) return Fail(from.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  ResolvedPath to = Resolve(newPath);
  if (!to.ok) return Fail(to.code);
  if (!to.exists) return MoveFileA(existingPath, newPath);
  if (to.info.st_ino == from.info.st_ino && to.info.st_dev == from.info.st_dev) return MoveFileA(existingPath, newPath);
  if (S_ISDIR(to.info.st_mode) || S_ISDIR(from.info.st_mode) || ReadOnly(to.info)) return Fail(ERROR_ACCESS_DENIED);
  // The taken name keeps the case it has, as a replaced file's name does on Windows.
  if (rename(from.host.c_str(), to.host.c_str()) != 0) return FailErrno();
  platform::NoteRemoved(from.parentHost, from.name);
  return true;
}

std::string GetCurrentDirectoryA() { return platform::CurrentDirectory(); }

bool SetCurrentDirectoryA(const std::string& path) {
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code);
  if (!p.exists || !S_ISDIR(p.info.st_mode)) return Fail(p.exists ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND);
  std::string windows = platform::WindowsPathOf(p.host);
  if (path.size() >= 2 && path[1] == ':' && (path[0] | 0x20) != 'c' && (path[0] | 0x20) != 'z') {
    // Another letter maps to <root>/drive_x; keep its own letter.
    const std::string driveRoot = platform::RootFolder() + "/drive_" + char(path[0] | 0x20);
    std::string rest;
    platform::NameFromHost(p.host.substr(driveRoot.size()), rest);
    windows = std::string(1, char(path[0] & ~0x20)) + ":" + rest;
    if (windows.size() == 2) windows += "\\";
    for (char& c : windows)
      if (c == '/') c = '\\';
  }
  platform::SetCurrentDirectory(windows);
  return true;
}

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
  if (platform::SystemDirectoryUnavailable()) return Fail(ERROR_INVALID_PARAMETER), 0;
  static const char system[] = "C:\\windows\\system32";
  const uint32_t length = sizeof system - 1;
  if (size <= length) return length + 1;
  memcpy(buffer, system, length + 1);
  return length;
}

namespace {
std::string moduleFileName;
}

void platform::SetModuleFileName(const std::string& windowsPath) { moduleFileName = windowsPath; }

std::string GetModuleFileNameA() {
  if (!moduleFileName.empty()) return moduleFileName;
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return platform::WindowsPathOf(std::string(path, size_t(n)));
}

uint32_t GetLogicalDrives() {
  // C: is the profile's own drive and Z: the host's root; any other letter is a drive_x folder.
  uint32_t drives = (1u << ('C' - 'A')) | (1u << ('Z' - 'A'));
  const std::string& root = platform::RootFolder();
  if (DIR* dir = opendir(root.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() != 7 || name.compare(0, 6, "drive_") != 0 || name[6] < 'a' || name[6] > 'y') continue;
      struct stat info;
      if (stat((root + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) drives |= 1u << (name[6] - 'a');
    }
    closedir(dir);
  }
  return drives;
}

bool ListFolder(const std::string& path, std::vector<std::string>& folders, std::vector<std::string>& files) {
  folders.clear();
  files.clear();
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code);
  if (!p.exists || !S_ISDIR(p.info.st_mode)) return Fail(p.exists ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);
  DIR* dir = opendir(p.host.c_str());
  if (!dir) return FailErrno();
  const std::string prefix = p.host == "/" ? "/" : p.host + "/";
  while (dirent* entry = readdir(dir)) {
    const std::string host = entry->d_name;
    if (host == "." || host == "..") continue;
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // A link counts as what it points to; a dangling one as a file.
      struct stat info;
      folder = stat((prefix + host).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    // A name the code page cannot hold is shown with "?", which no path can open.
    std::string name;
    platform::NameFromHost(host, name);
    (folder ? folders : files).push_back(name);
  }
  closedir(dir);
  // Without regard to case, as path look-ups compare names.
  const auto byName = [](const std::string& a, const std::string& b) {
    const std::string x = platform::FoldedName(a), y = platform::FoldedName(b);
    return x != y ? x < y : a < b;  // bytes compare as unsigned
  };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  return true;
}

bool FileHandle::Close() {
  if (handle_ == -1) return false;
  const int result = close(int(handle_));
  handle_ = -1;
  return result == 0;
}

namespace {

// A program file: Windows runs any file named so, and the emulation's file is to be run as it is.
bool ProgramName(const std::string& name) {
  return name.size() > 4 && UpperCaseName(std::string_view(name).substr(name.size() - 4)) == ".EXE";
}

// The rest of creating a file once it is open: no sharing, and an existing file cut to zero length.
FileHandle Claim(FileHandle file, bool created, const std::string& parentHost, const std::string& name) {
  // No sharing: the lock comes before the file is cut, so a refused open changes nothing.
  if (flock(Descriptor(file), LOCK_EX | LOCK_NB) != 0) return Fail(ERROR_SHARING_VIOLATION), FileHandle();
  // A program written here can be run from its place; only the owner's execute bit is added, so the
  // owner-write bit that stands for the read-only attribute stays as it was. Without it the file
  // still holds what was written, so a refusal is no failure of the write.
  struct stat info;
  if (ProgramName(name) && fstat(Descriptor(file), &info) == 0 && !(info.st_mode & S_IXUSR))
    (void)fchmod(Descriptor(file), (info.st_mode & 07777) | S_IXUSR);
  if (created) {
    platform::NoteCreated(parentHost, name);
    lastError = ERROR_SUCCESS;
  } else {
    if (ftruncate(Descriptor(file), 0) != 0) return FailErrno(), FileHandle();
    lastError = ERROR_ALREADY_EXISTS;
  }
  return file;
}

bool EndsInSeparator(const std::string& path) { return !path.empty() && (path.back() == '\\' || path.back() == '/'); }

// Where the next name of an entry is looked up: the target folder by its host path at first,
// followed wherever it leads; below it, a descriptor of the folder reached, opened without
// following a link. Paths are relative to fd.
class Place {
 public:
  Place(const std::string& folderHost, const struct stat& info)
      : host_(folderHost), prefix_(folderHost == "/" ? folderHost : folderHost + "/"), info_(info) {}
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (fd_ >= 0) close(fd_);
  }
  int Fd() const { return fd_; }
  std::string PathOf(const std::string& name) const { return prefix_ + name; }
  // The host name that an entry's component has here: an existing name in any case, or its own.
  std::string NameOf(const std::string& component) const {
    return platform::HostNameIn(host_, info_, fd_ == AT_FDCWD ? -1 : fd_, component);
  }
  // Steps into the folder opened as descriptor, named name here.
  bool Enter(int descriptor, const std::string& name) {
    if (fd_ >= 0) close(fd_);
    fd_ = descriptor;
    host_ += (host_ == "/" ? "" : "/") + name;
    prefix_.clear();
    return fstat(fd_, &info_) == 0;
  }
  const std::string& Host() const { return host_; }

 private:
  int fd_ = AT_FDCWD;
  std::string host_, prefix_;
  struct stat info_;
};

// Why name could not be opened here: a symbolic link, a file where a folder should be, or what
// errno says.
FileHandle FailAt(const Place& place, const std::string& name) {
  const int error = errno;
  struct stat info;
  if (fstatat(place.Fd(), place.PathOf(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
    return Fail(ERROR_STOPPED_ON_SYMLINK), FileHandle();
  return Fail(error == ENOTDIR ? ERROR_PATH_NOT_FOUND : CodeOf(error)), FileHandle();
}

// Opens path (relative to at) to create it always: a new file, or an existing one of that name,
// whatever it is (the caller checks). A link is never followed: not as the last component, nor,
// with noLinkOnTheWay, anywhere on the path. -1 with errno on failure.
int OpenToCreate(int at, const std::string& path, bool noLinkOnTheWay, bool& created) {
  const auto open = [&](uint64_t flags) -> int {
    if (!noLinkOnTheWay) return openat(at, path.c_str(), int(flags) | O_NOFOLLOW, 0666);
    open_how how{};
    how.flags = flags;
    how.mode = (flags & O_CREAT) ? 0666 : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return int(syscall(SYS_openat2, at, path.c_str(), &how, sizeof how));
  };
  int fd = open(O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
  created = fd >= 0;
  // An existing name may be anything; O_NONBLOCK keeps a FIFO from holding the open up.
  if (fd < 0 && errno == EEXIST) fd = open(O_RDWR | O_NONBLOCK | O_CLOEXEC);
  return fd;
}

// The folders that entries' files went into, held open between calls: an installer writes its
// files into a few folders, in any order, and opening each file by its own name from its folder's
// descriptor costs one short look-up where a whole host path took several. They belong to one
// folder argument at a time; a new environment (ForgetFolderTables) drops them.
struct HeldFolder {
  std::string host;  // its host path, as written
  int fd = -1;       // O_PATH descriptor; a sub-folder's is opened without following a link
  dev_t device = 0;
  ino_t inode = 0;
};

class HeldFolders {
 public:
  ~HeldFolders() { Clear(); }
  // The entry for a sub-folder as given ("" is the folder itself) of this folder argument.
  HeldFolder& Of(const std::string& folder, const std::string& step) {
    if (folder != folder_ || generation_ != platform::FolderTablesGeneration() || held_.size() >= kMost) {
      Clear();
      folder_ = folder;
      generation_ = platform::FolderTablesGeneration();
    }
    return held_[step];
  }
  void Forget(HeldFolder& entry) {
    if (entry.fd >= 0) close(entry.fd);
    entry.fd = -1;
    entry.host.clear();
  }

 private:
  // Descriptors held at most: enough for the folders of a large installer, few beside the limit
  // of open files.
  static constexpr size_t kMost = 128;
  void Clear() {
    for (auto& [step, entry] : held_) Forget(entry);
    held_.clear();
    folder_.clear();
  }
  std::string folder_;
  uint64_t generation_ = 0;
  std::unordered_map<std::string, HeldFolder> held_;
};
HeldFolders heldFolders;

// The common entry (a file in the folder, or in a sub-folder of it) with no link anywhere on its
// path and every name in the case given costs one stat of its folder (for its name table, and to
// see that the descriptor held is still the folder at that path), then one open of the file's name
// from the descriptor. False, with nothing done, where this does not apply.
bool CreateQuickly(const std::string& folder, const std::vector<std::string>& parts, int& fd, bool& created,
                   std::string& parentHost, std::string& name) {
  if (parts.size() > 2) return false;
  // Only a folder given with its drive and root names the same folder in the next call; another
  // depends on the current directory.
  if (folder.size() < 3 || folder[1] != ':' || (folder[2] != '\\' && folder[2] != '/')) return false;
  const bool below = parts.size() == 2;
  static const std::string none;
  HeldFolder& held = heldFolders.Of(folder, below ? parts[0] : none);
  if (held.host.empty()) {
    if (!platform::HostPathAsWritten(folder, held.host)) return false;
    if (below) held.host += (held.host == "/" ? "" : "/") + platform::HostNameOf(parts[0]);
  }
  // The folder itself may be a link; its sub-folder may not.
  struct stat info;
  if ((below ? lstat(held.host.c_str(), &info) : stat(held.host.c_str(), &info)) != 0 || !S_ISDIR(info.st_mode)) {
    heldFolders.Forget(held);
    return false;
  }
  if (held.fd < 0 || held.device != info.st_dev || held.inode != info.st_ino) {
    if (held.fd >= 0) close(held.fd);
    held.fd = open(held.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (below ? O_NOFOLLOW : 0));
    // What was opened must be what was looked at: a folder swapped in meanwhile is left to the slow way.
    struct stat opened;
    if (held.fd < 0 || fstat(held.fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
      heldFolders.Forget(held);
      return false;
    }
    held.device = info.st_dev;
    held.inode = info.st_ino;
  }
  name = platform::HostNameIn(held.host, info, held.fd, parts.back());
  fd = OpenToCreate(held.fd, name, false, created);
  if (fd < 0) return false;
  parentHost = held.host;
  return true;
}

}  // namespace

FileHandle CreateFileA(const std::string& path) {
  if (EndsInSeparator(path)) return Fail(ERROR_INVALID_NAME), FileHandle();
  ResolvedPath p = Resolve(path);
  if (!p.ok) return Fail(p.code), FileHandle();
  if (!p.parentExists) return Fail(ERROR_PATH_NOT_FOUND), FileHandle();
  if (p.exists && (S_ISDIR(p.info.st_mode) || ReadOnly(p.info))) return Fail(ERROR_ACCESS_DENIED), FileHandle();
  int fd;
  bool created = false;
  if (p.exists) {
    fd = open(p.host.c_str(), O_RDWR | O_CLOEXEC);
  } else {
    fd = open(p.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open(p.host.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) return FailErrno(), FileHandle();
  return Claim(FileHandle(fd), created, p.parentHost, p.name);
}

FileHandle CreateFileBelow(const std::string& folder, const std::string& entry) {
  std::vector<std::string> parts;
  if (!SplitEntry(entry, parts)) return FileHandle();
  for (std::string& part : parts)
    if (!platform::ValidName(part)) return Fail(ERROR_INVALID_NAME), FileHandle();
  int fd = -1;
  bool created = false;
  std::string parentHost, name;
  if (!CreateQuickly(folder, parts, fd, created, parentHost, name)) {
    ResolvedPath base = Resolve(folder);
    if (!base.ok) return Fail(base.code), FileHandle();
    if (!base.exists || !S_ISDIR(base.info.st_mode)) return Fail(ERROR_PATH_NOT_FOUND), FileHandle();
    // The folder is followed wherever it leads, as the caller chose it; below it every step is
    // taken from the folder before it without following a link, so that no link swapped in
    // meanwhile is followed either.
    Place place(base.host, base.info);
    constexpr int kStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      // The name as given first; another case of it, or a new folder, only when it is not there.
      std::string step = platform::HostNameOf(parts[i]);
      int next = openat(place.Fd(), place.PathOf(step).c_str(), kStep);
      if (next < 0 && errno == ENOENT) {
        step = place.NameOf(parts[i]);
        next = openat(place.Fd(), place.PathOf(step).c_str(), kStep);
        if (next < 0 && errno == ENOENT) {
          if (mkdirat(place.Fd(), place.PathOf(step).c_str(), 0777) == 0) platform::NoteCreated(place.Host(), step);
          else if (errno != EEXIST) return FailErrno(), FileHandle();
          next = openat(place.Fd(), place.PathOf(step).c_str(), kStep);
        }
      }
      if (next < 0) return FailAt(place, step);
      if (!place.Enter(next, step)) return FailErrno(), FileHandle();
    }
    name = place.NameOf(parts.back());
    fd = OpenToCreate(place.Fd(), place.PathOf(name), false, created);
    if (fd < 0) return FailAt(place, name);
    parentHost = place.Host();
  }
  FileHandle file(fd);
  struct stat info;
  if (!created && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ReadOnly(info))) return Fail(ERROR_ACCESS_DENIED), FileHandle();
  return Claim(std::move(file), created, parentHost, name);
}

namespace {

// Calls step with the count stored so far until size bytes are stored; a step that stores nothing
// or fails ends it, and *written tells how far it got.

template <class Step>
bool WriteAll(FileHandle& file, uint64_t size, uint64_t* written, Step step) {
  if (written) *written = 0;
  if (!file.Valid()) return Fail(ERROR_INVALID_HANDLE);
  uint64_t done = 0;
  while (done < size) {
    const ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = done;
      return n == 0 ? Fail(ERROR_DISK_FULL) : FailErrno();
    }
    done += uint64_t(n);
  }
  if (written) *written = done;
  return true;
}

}  // namespace

bool WriteFile(FileHandle& file, const void* data, uint64_t size, uint64_t* written) {
  const char* bytes = static_cast<const char*>(data);
  return WriteAll(file, size, written, [&](uint64_t done) { return write(Descriptor(file), bytes + done, size - done); });
}

bool WriteFileFromResource(FileHandle& file, const ResourceItem& item, uint64_t* written) {
  // The kernel may copy less than asked; the copy goes on until the whole item is there or a call
  // fails. A file system that cannot copy in the kernel gets the bytes straight from the mapping.
  const auto* table = dynamic_cast<const ResourceTable*>(item.Module);
  const int source = table ? table->Descriptor() : -1;
  const uint64_t offset = table ? table->OffsetOf(item) : 0;
  enum { KernelCopy, Splice, FromMapping } how = source >= 0 ? KernelCopy : FromMapping;
  return WriteAll(file, item.Size, written, [&](uint64_t done) -> ssize_t {
    const uint64_t left = item.Size - done;
    if (how == KernelCopy) {
      loff_t from = loff_t(offset + done);
      const ssize_t n = copy_file_range(source, &from, Descriptor(file), nullptr, left, 0);
      if (n >= 0 || done != 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) return n;
      how = Splice;
    }
    if (how == Splice) {
      off_t from = off_t(offset + done);
      const ssize_t n = sendfile(Descriptor(file), source, &from, left);
      if (n >= 0 || done != 0 || (errno != EINVAL && errno != ENOSYS)) return n;
      how = FromMapping;
    }
    return write(Descriptor(file), item.Memory + done, left);
  });
}

bool WriteFileFromResourceChecked(FileHandle& file, const ResourceItem& item, const PieceCheck& check,
                                  uint64_t* written) {
  // An item of a page or less is checked and written straight from the mapping: a call to read it
  // would cost more than the mapping's page. Larger items are read from the file into a ring of
  // buffers: reading a mapping page by page measured several times slower on this kind of machine
  // than the kernel's copy into a buffer that stays in the processor's cache, and it would keep
  // every page read in the process's memory.
  constexpr uint64_t kPiece = 256 << 10, kSmallItem = 4096;
  constexpr size_t kSlots = 4;
  const auto* table = dynamic_cast<const ResourceTable*>(item.Module);
  if (!table || item.Size <= kSmallItem) {
    return PieceWriter::Copy(file, item.Size, kPiece, kSlots,
                             [&](uint64_t at, size_t, size_t) { return item.Memory + at; }, check, written);
  }
  const size_t slots = item.Size > kPiece ? kSlots : 1;
  std::unique_ptr<unsigned char[]> ring(new unsigned char[slots * size_t(std::min(kPiece, item.Size))]);
  const uint64_t offset = table->OffsetOf(item);
  const auto read = [&](uint64_t at, size_t size, size_t slot) -> const unsigned char* {
    unsigned char* buffer = ring.get() + slot * kPiece;
    for (size_t got = 0; got < size;) {
      const ssize_t n = pread(table->Descriptor(), buffer + got, size - got, off_t(offset + at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FailErrno(), nullptr;
      if (n == 0) return Fail(ERROR_HANDLE_EOF), nullptr;  // the file was cut meanwhile
      got += size_t(n);
    }
    return buffer;
  };
  return PieceWriter::Copy(file, item.Size, kPiece, slots, read, check, written);
}

bool CloseHandle(FileHandle& file) {
  if (!file.Valid()) return Fail(ERROR_INVALID_HANDLE);
  return file.Close() ? true : FailErrno();
}

bool ReadFileToString(const std::string& path, std::string& contents) {
  const std::string host = platform::HostPathOf(path);
  if (host.empty()) return false;
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailErrno();
  contents.clear();
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) contents.append(buffer, size_t(n));
  close(fd);
  return n == 0;
}
