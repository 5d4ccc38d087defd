/*
 * Serves registry calls from a hive kept in one text file, with nothing of the hive cached between
 * calls. An open handle stands only for a path of key names and the access it was opened with; a
 * call turns it back into that path, reads the file afresh and walks down to the key. Calls that
 * may change the hive take the file lock before reading and hold it until their HiveFile goes at
 * return, so no other writer's change is lost in between. Calls that only read take no lock,
 * because a change arrives as a whole renamed file.
 */
#include "platform/Registry.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/posix/Environment.h"
#include "platform/posix/Hive.h"
#include "platform/posix/HiveFile.h"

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

// Guards openKeys and nextHandle only, and is not held during file work. Threads changing the hive
// are kept apart by the lock file, which each HiveFile opens for itself.
std::mutex tableLock;
std::map<uintptr_t, OpenKey> openKeys;
// Only ever counts up, so a closed handle is not given out again for another key: after 0x100
// comes 0x101, even if 0x100 has been closed.
uintptr_t nextHandle = 0x100;

// Copies the entry out under the lock, so that a RegCloseKey on another thread cannot pull it away
// during the call. The root is never in the table; it has an empty path and full access.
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

// An empty path gives the root itself. The pointer leads into the caller's hive and must not
// outlive it.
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
uint32_t LoadKey(platform::HiveFile& file, Hive& hive, const std::vector<std::string>& path, REGSAM access,
                 HiveKey*& key) {
  if (const uint32_t code = file.Read(hive)) return code;
  // Tested before the walk, so a read-only hive answers ERROR_ACCESS_DENIED even when the key is
  // gone too.
  if (file.ReadOnly() && (access & WriteRights)) return ERROR_ACCESS_DENIED;
  key = Walk(hive.root, path);
  return key ? uint32_t(ERROR_SUCCESS) : uint32_t(ERROR_KEY_DELETED);
}

}  // namespace

uint32_t RegCreateKeyExA(HKEY key, const std::string& subKey, uint32_t /*options*/, REGSAM access, HKEY* result,
                         uint32_t* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  std::vector<std::string> path;
  if (const uint32_t code = TargetPath(key, subKey, base, path)) return code;

  platform::HiveFile file(platform::HivePath());
  if (const uint32_t code = file.Lock()) return code;
  Hive hive;
  HiveKey* current = nullptr;
  if (const uint32_t code = LoadKey(file, hive, base.path, access, current)) return code;

  bool created = false;
  std::vector<std::string> stored = base.path;
  // Starts below the base key, which LoadKey has already found. With a base of depth 1 and a path
  // of depth 3, i takes 1 and 2; with equal depths the loop is skipped and the base key is opened
  // again.
  for (size_t i = base.path.size(); i < path.size(); ++i) {
    HiveKey* next = current->FindSubkey(path[i]);
    if (!next) {
      // LoadKey refuses only write rights that were asked for; a caller asking just to read could
      // still get here and create a key.
      if (file.ReadOnly()) return ERROR_ACCESS_DENIED;
      // Only the first missing key needs the base handle's right, as later ones lie inside a key
      // this call has just made. A refusal therefore comes before any change.
      if (!created && !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      next = &current->AddSubkey(path[i]);
      created = true;
    }
    // Keeps the name as the hive holds it, which may differ from the caller's spelling.
    stored.push_back(next->Name());
    current = next;
  }
  // Opening keys that all exist leaves the file untouched. If the write fails, no handle is
  // registered and the outputs stay unset.
  if (created) {
    if (const uint32_t code = file.Replace(platform::SerializeHive(hive))) return code;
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

  platform::HiveFile file(platform::HivePath());
  Hive hive;
  HiveKey* current = nullptr;
  if (const uint32_t code = LoadKey(file, hive, base.path, access, current)) return code;
  std::vector<std::string> stored = base.path;
  for (size_t i = base.path.size(); i < path.size(); ++i) {
    current = current->FindSubkey(path[i]);
    // A missing key below the base is ERROR_FILE_NOT_FOUND, whereas a missing base gave
    // ERROR_KEY_DELETED in LoadKey.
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

  platform::HiveFile file(platform::HivePath());
  if (const uint32_t code = file.Lock()) return code;
  Hive hive;
  HiveKey* target = nullptr;
  if (const uint32_t code = LoadKey(file, hive, open.path, KEY_SET_VALUE, target)) return code;
  // The size bounds the data, so zero bytes inside it are kept.
  std::string bytes(static_cast<const char*>(data), size);
  // A false result ends the call as a success without rewriting the file.
  if (!target->SetValue(valueName, type, std::move(bytes))) return ERROR_SUCCESS;
  return file.Replace(platform::SerializeHive(hive));
}

uint32_t RegQueryValueExA(HKEY key, const std::string& valueName, uint32_t* type, std::string* data) {
  OpenKey open;
  if (!Lookup(key, open)) return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  platform::HiveFile file(platform::HivePath());
  Hive hive;
  HiveKey* target = nullptr;
  // Access 0 holds no write right, so a read-only hive can still be queried.
  if (const uint32_t code = LoadKey(file, hive, open.path, 0, target)) return code;
  const platform::HiveValue* value = target->FindValue(valueName);
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  if (data) *data = value->data;
  return ERROR_SUCCESS;
}

uint32_t RegDeleteValueA(HKEY key, const std::string& valueName) {
  OpenKey open;
  if (!Lookup(key, open)) return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  platform::HiveFile file(platform::HivePath());
  if (const uint32_t code = file.Lock()) return code;
  Hive hive;
  HiveKey* target = nullptr;
  if (const uint32_t code = LoadKey(file, hive, open.path, KEY_SET_VALUE, target)) return code;
  if (!target->RemoveValue(valueName)) return ERROR_FILE_NOT_FOUND;
  return file.Replace(platform::SerializeHive(hive));
}

uint32_t RegDeleteKeyA(HKEY key, const std::string& subKey) {
  OpenKey base;
  std::vector<std::string> path;
  if (const uint32_t code = TargetPath(key, subKey, base, path)) return code;
  // The root and the key handed in cannot remove themselves.
  if (path.size() <= base.path.size()) return ERROR_INVALID_PARAMETER;
  platform::HiveFile file(platform::HivePath());
  if (const uint32_t code = file.Lock()) return code;
  Hive hive;
  HiveKey* parent = nullptr;
  if (const uint32_t code = LoadKey(file, hive, base.path, 0x10000 /*DELETE*/, parent)) return code;
  // Stops one short of the end to reach the parent: with a base of depth 1 and a path of depth 3,
  // only path[1] is walked and path[2] is the key to delete.
  for (size_t i = base.path.size(); i + 1 < path.size(); ++i) {
    parent = parent->FindSubkey(path[i]);
    if (!parent) return ERROR_FILE_NOT_FOUND;
  }
  const HiveKey* doomed = parent->FindSubkey(path.back());
  if (!doomed) return ERROR_FILE_NOT_FOUND;
  // A key with subkeys is refused, so a tree must be deleted from its leaves upward.
  if (!doomed->Subkeys().empty()) return ERROR_ACCESS_DENIED;
  parent->RemoveSubkey(path.back());
  return file.Replace(platform::SerializeHive(hive));
}

uint32_t RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(tableLock);
  // Closing a handle twice gives ERROR_INVALID_HANDLE, since the second erase finds nothing.
  return openKeys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
