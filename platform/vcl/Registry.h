#pragma once
// The framework's registry classes: TRegistry opens one key at a time below its root and writes
// values, raising ERegistryException when a write fails; TRegIniFile reads a key's subkeys like the
// sections of an ini file.
#include <string>

#include "platform/Registry.h"

class TRegistry {
 public:
  // Root HKEY_CURRENT_USER with the given access for every key it opens.
  explicit TRegistry(REGSAM access = KEY_ALL_ACCESS) : Access(access) {}
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey = HKEY_CURRENT_USER;
  REGSAM Access;

  // The open key, or null when none is open.
  HKEY CurrentKey() const { return currentKey_; }
  // Path of the open key below the root as it was asked for.
  const std::string& CurrentPath() const { return currentPath_; }

  // Opens a key and makes it the current one; the previous one is closed only when this works.
  // A key that starts with "\" is taken from the root, the "\" dropped; any other is taken below
  // the current key, or the root when none is open. An empty key opens that base itself. With
  // canCreate, missing keys along the path are created.
  bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey();

  // Writes a REG_SZ value of the current key: the text and its terminating zero. Raises
  // ERegistryException when no key is open or the write fails.
  void WriteString(const std::string& name, const std::string& value);

 private:
  HKEY currentKey_ = nullptr;
  std::string currentPath_;
};

class TRegIniFile : public TRegistry {
 public:
  // Opens (creating when missing) the key below HKEY_CURRENT_USER with KEY_ALL_ACCESS; whether that
  // worked shows only in CurrentKey().
  explicit TRegIniFile(const std::string& fileName);

  // The text of value ident in subkey section of the key (the key itself for an empty section). The
  // subkey is opened with the object's access and never created. A missing key, subkey or value and
  // empty data give defaultValue; REG_SZ and REG_EXPAND_SZ data is taken up to its first zero,
  // unexpanded; any other type raises ERegistryException "Invalid data type for '<ident>'".
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue);
};
