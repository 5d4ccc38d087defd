/*
 * Keeps one registry key open at a time and reads or writes values through it. OpenKey resolves a
 * path against the root or the current key and swaps the handle and its path together; WriteString
 * and ReadString then depend on that handle, and CloseKey releases it.
 */
#include "platform/vcl/Registry.h"

#include "platform/Errors.h"

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  const bool fromRoot = !key.empty() && key[0] == '\\';
  const std::string path = fromRoot ? key.substr(1) : key;
  const bool belowCurrent = !fromRoot && currentKey_;
  HKEY base = belowCurrent ? currentKey_ : RootKey;
  HKEY opened = nullptr;
  // Creation needs a name; an empty path opens the base itself.
  const uint32_t code = canCreate && !path.empty()
                            ? RegCreateKeyExA(base, path, REG_OPTION_NON_VOLATILE, Access, &opened)
                            : RegOpenKeyExA(base, path, 0, Access, &opened);
  if (code != ERROR_SUCCESS) return false;
  std::string fullPath = path;
  // With "Software" open, "App" gives "Software\App", while "\App" gives "App".
  if (belowCurrent) fullPath = path.empty() ? currentPath_ : currentPath_.empty() ? path : currentPath_ + "\\" + path;
  // The old key may be the base of the new one, so it stays open until the new handle exists.
  // CloseKey also clears currentPath_, which fullPath has already used.
  CloseKey();
  currentKey_ = opened;
  currentPath_ = std::move(fullPath);
  return true;
}

void TRegistry::CloseKey() {
  if (!currentKey_) return;
  RegCloseKey(currentKey_);
  currentKey_ = nullptr;
  currentPath_.clear();
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (!currentKey_ ||
      RegSetValueExA(currentKey_, name, REG_SZ, value.c_str(), uint32_t(value.size() + 1)) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

TRegIniFile::TRegIniFile(const std::string& fileName) : TRegistry(KEY_ALL_ACCESS) { OpenKey(fileName, true); }

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  if (!CurrentKey()) return defaultValue;
  HKEY key = CurrentKey();
  if (!section.empty() && RegOpenKeyExA(CurrentKey(), section, 0, Access, &key) != ERROR_SUCCESS)
    return defaultValue;
  uint32_t type = REG_NONE;
  std::string data;
  const uint32_t code = RegQueryValueExA(key, ident, &type, &data);
  // For an empty section key is still the current key, which must stay open for later calls.
  if (key != CurrentKey()) RegCloseKey(key);
  if (code != ERROR_SUCCESS) return defaultValue;
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException(Format("Invalid data type for '%s'", ident.c_str()));
  if (data.empty()) return defaultValue;
  // Data without a zero is returned whole; a lone zero gives an empty string, not defaultValue.
  return data.substr(0, data.find('\0'));
}
