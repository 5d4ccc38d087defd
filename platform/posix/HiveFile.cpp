#include "platform/posix/HiveFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/Environment.h"
#include "platform/Registry.h"

namespace platform {
namespace {

uint32_t WriteCode(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return ERROR_CANTWRITE;
  }
}

// Makes the rename reach the disk before the change counts as made.
void FlushFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const int folder = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace

HiveFile::HiveFile(std::string path) : path_(std::move(path)), target_(path_) {}

HiveFile::~HiveFile() {
  if (lock_ >= 0) close(lock_);
}

uint32_t HiveFile::Lock() {
  if (lock_ >= 0) return ERROR_SUCCESS;
  const int fd = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return WriteCode(errno);
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return ERROR_CANTWRITE;
    }
  }
  lock_ = fd;
  return ERROR_SUCCESS;
}

uint32_t HiveFile::Read(Hive& hive) {
  target_ = path_;
  mode_ = 0644;
  readOnly_ = false;
  struct stat info;
  if (stat(path_.c_str(), &info) != 0) {
    if (errno == EACCES) return ERROR_ACCESS_DENIED;
    // A dangling link names a hive that is gone; a fresh one written in its place would replace the link.
    if (errno != ENOENT || lstat(path_.c_str(), &info) == 0) return ERROR_CANTOPEN;
    hive = FreshHive(UserName());
    return ERROR_SUCCESS;
  }
  // A FIFO would block the open and a device or folder holds no hive: neither is opened.
  if (!S_ISREG(info.st_mode)) return ERROR_CANTOPEN;
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? uint32_t(ERROR_ACCESS_DENIED) : uint32_t(ERROR_CANTOPEN);
  std::string text;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);  // it may have changed since the look
  if (ok) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, size_t(n));
    ok = n == 0;
  }
  close(fd);
  if (!ok) return ERROR_CANTREAD;
  readOnly_ = !(info.st_mode & S_IWUSR);
  mode_ = info.st_mode & 07777;
  struct stat link;
  if (lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = realpath(path_.c_str(), nullptr);
    if (!resolved) return ERROR_CANTOPEN;
    target_ = resolved;
    free(resolved);
  }
  return ParseHive(text, hive) ? uint32_t(ERROR_SUCCESS) : uint32_t(ERROR_REGISTRY_CORRUPT);
}

uint32_t HiveFile::Replace(const std::string& text) {
  const std::string temporary = target_ + ".tmp";
  // What a killed writer left, or a link planted there, goes; O_EXCL then never follows a link.
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return WriteCode(errno);
  int error = 0;
  for (size_t done = 0; done < text.size() && !error;) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno != EINTR) {
      error = errno;
    }
  }
  if (!error && (fchmod(fd, mode_) != 0 || fsync(fd) != 0)) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temporary.c_str(), target_.c_str()) != 0) error = errno;
  if (error) {
    unlink(temporary.c_str());
    return WriteCode(error);
  }
  FlushFolderOf(target_);
  return ERROR_SUCCESS;
}

uint32_t HiveFile::CreateIfMissing(const std::string& text) {
  struct stat info;
  if (lstat(path_.c_str(), &info) == 0) return ERROR_SUCCESS;
  if (const uint32_t code = Lock()) return code;
  // Another first start may have written it while this one waited for the lock.
  if (lstat(path_.c_str(), &info) == 0) return ERROR_SUCCESS;
  if (errno != ENOENT) return ERROR_CANTOPEN;
  target_ = path_;
  mode_ = 0644;
  return Replace(text);
}

}  // namespace platform
