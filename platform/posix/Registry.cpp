#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/posix/Environment.h"
#include "platform/posix/Hive.h"

using platform::Hive;
using platform::HiveKey;

namespace {

// Rights that change the hive or the key; a read-only hive refuses them.
constexpr REGSAM WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x10000 /*DELETE*/ |
                               0x40000 /*WRITE_DAC*/ | 0x80000 /*WRITE_OWNER*/;

struct OpenKey {
  std::vector<std::string> path;  // key names below the root
  REGSAM access = 0;
};

std::mutex tableLock;
std::map<uintptr_t, OpenKey> openKeys;
uintptr_t nextHandle = 0x100;

bool Lookup(HKEY key, OpenKey& open) {
  if (key == HKEY_CURRENT_USER) {
    open = {{}, KEY_ALL_ACCESS};
    return true;
  }
  std::lock_guard<std::mutex> guard(tableLock);
  auto it = openKeys.find(reinterpret_cast<uintptr_t>(key));
  if (it == openKeys.end()) return false;
  open = it->second;
  return true;
}

HKEY Register(OpenKey open) {
  std::lock_guard<std::mutex> guard(tableLock);
  const uintptr_t handle = nextHandle++;
  openKeys.emplace(handle, std::move(open));
  return reinterpret_cast<HKEY>(handle);
}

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

// The hive as it is on disk now, with what a change needs to write it back: readOnly tells whether
// the file lacks its owner-write bit, checked by hand so that it binds root as well.
struct LoadedHive {
  Hive hive;
  bool readOnly = false;
  mode_t mode = 0644;
};

// A missing file is a fresh profile.
uint32_t ReadHive(LoadedHive& loaded) {
  Hive& hive = loaded.hive;
  const int fd = open(platform::HivePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return errno == EACCES ? uint32_t(ERROR_ACCESS_DENIED) : uint32_t(ERROR_CANTREAD);
    hive = platform::FreshHive(platform::UserName());
    return ERROR_SUCCESS;
  }
  struct stat info;
  std::string text;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, size_t(n));
    ok = n == 0;
  }
  close(fd);
  if (!ok) return ERROR_CANTREAD;
  loaded.readOnly = !(info.st_mode & S_IWUSR);
  loaded.mode = info.st_mode & 07777;
  return platform::ParseHive(text, hive) ? uint32_t(ERROR_SUCCESS) : uint32_t(ERROR_REGISTRY_CORRUPT);
}

// Writes the new text beside the hive and renames it over the old one, so that a reader or a crash
// sees either the old hive or the new one, never a part.
uint32_t ReplaceHive(const std::string& text, mode_t mode) {
  const std::string path = platform::HivePath();
  const std::string temporary = path + ".tmp";
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
  if (!error && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    unlink(temporary.c_str());
    return WriteCode(error);
  }
  // The rename itself must reach the disk before the change counts as made.
  const size_t slash = path.rfind('/');
  const int folder = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return ERROR_SUCCESS;
}

// Holds the hive's lock file exclusively; every writer takes it around read, change and rename.
class HiveLock {
 public:
  HiveLock() {
    fd_ = open((platform::HivePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      code_ = WriteCode(errno);
      return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        code_ = ERROR_CANTWRITE;
        return;
      }
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) close(fd_);
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  uint32_t Code() const { return code_; }

 private:
  int fd_ = -1;
  uint32_t code_ = ERROR_SUCCESS;
};

HiveKey* Walk(HiveKey& root, const std::vector<std::string>& path) {
  HiveKey* key = &root;
  for (const std::string& name : path) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

// Resolves base handle and subkey into a full path below the root.
uint32_t TargetPath(HKEY key, const std::string& subKey, OpenKey& base, std::vector<std::string>& path) {
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> names;
  if (!platform::SplitKeyPath(subKey, names)) return ERROR_INVALID_PARAMETER;
  path = base.path;
  path.insert(path.end(), names.begin(), names.end());
  return path.size() > platform::MaxKeyDepth ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Reads the hive and finds the key at path in it. Asking for a write right while the hive is
// read-only is refused; a key that is gone from the hive since it was opened gives KEY_DELETED.
uint32_t LoadKey(const std::vector<std::string>& path, REGSAM access, LoadedHive& loaded, HiveKey*& key) {
  if (const uint32_t code = ReadHive(loaded)) return code;
  if (loaded.readOnly && (access & WriteRights)) return ERROR_ACCESS_DENIED;
  key = Walk(loaded.hive.root, path);
  return key ? uint32_t(ERROR_SUCCESS) : uint32_t(ERROR_KEY_DELETED);
}

}  // namespace

uint32_t RegCreateKeyExA(HKEY key, const std::string& subKey, uint32_t /*options*/, REGSAM access, HKEY* result,
                         uint32_t* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  std::vector<std::string> path;
  if (const uint32_t code = TargetPath(key, subKey, base, path)) return code;

  HiveLock lock;
  if (lock.Code()) return lock.Code();
  LoadedHive loaded;
  HiveKey* current = nullptr;
  if (const uint32_t code = LoadKey(base.path, access, loaded, current)) return code;

  bool created = false;
  std::vector<std::string> stored = base.path;
  for (size_t i = base.path.size(); i < path.size(); ++i) {
    HiveKey* next = current->FindSubkey(path[i]);
    if (!next) {
      if (loaded.readOnly) return ERROR_ACCESS_DENIED;
      if (!created && !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      next = &current->AddSubkey(path[i]);
      created = true;
    }
    stored.push_back(next->Name());
    current = next;
  }
  if (created) {
    if (const uint32_t code = ReplaceHive(platform::SerializeHive(loaded.hive), loaded.mode)) return code;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = Register({std::move(stored), access});
  return ERROR_SUCCESS;
}

uint32_t RegOpenKeyExA(HKEY key, const std::string& subKey, uint32_t /*options*/, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  std::vector<std::string> path;
  if (const uint32_t code = TargetPath(key, subKey, base, path)) return code;

  LoadedHive loaded;
  HiveKey* current = nullptr;
  if (const uint32_t code = LoadKey(base.path, access, loaded, current)) return code;
  std::vector<std::string> stored = base.path;
  for (size_t i = base.path.size(); i < path.size(); ++i) {
    current = current->FindSubkey(path[i]);
    if (!current) return ERROR_FILE_NOT_FOUND;
    stored.push_back(current->Name());
  }
  *result = Register({std::move(stored), access});
  return ERROR_SUCCESS;
}

uint32_t RegSetValueExA(HKEY key, const std::string& valueName, uint32_t type, const void* data, uint32_t size) {
  OpenKey open;
  if (!Lookup(key, open)) return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // The text form has no way to write a line break or a zero inside a name.
  if (!platform::ValidValueName(valueName) || (!data && size != 0)) return ERROR_INVALID_PARAMETER;

  HiveLock lock;
  if (lock.Code()) return lock.Code();
  LoadedHive loaded;
  HiveKey* target = nullptr;
  if (const uint32_t code = LoadKey(open.path, KEY_SET_VALUE, loaded, target)) return code;
  std::string bytes(static_cast<const char*>(data), size);
  if (!target->SetValue(valueName, type, std::move(bytes))) return ERROR_SUCCESS;
  return ReplaceHive(platform::SerializeHive(loaded.hive), loaded.mode);
}

uint32_t RegQueryValueExA(HKEY key, const std::string& valueName, uint32_t* type, std::string* data) {
  OpenKey open;
  if (!Lookup(key, open)) return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  LoadedHive loaded;
  HiveKey* target = nullptr;
  if (const uint32_t code = LoadKey(open.path, 0, loaded, target)) return code;
  const platform::HiveValue* value = target->FindValue(valueName);
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  if (data) *data = value->data;
  return ERROR_SUCCESS;
}

uint32_t RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(tableLock);
  return openKeys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
