#pragma once
// The current user's registry under its Windows names: keys opened by handle, values of a type and
// bytes kept exactly as given. Results are Windows error codes (ERROR_SUCCESS when it worked).
// Key and value names are compared without regard to ASCII letter case and keep their first case.
#include <cstdint>
#include <string>

#include "platform/Files.h"

// An open key. Only the registry functions look inside.
struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = uint32_t;

// The predefined root; it needs no opening and closing it does nothing.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001u));

enum : uint32_t {
  ERROR_MORE_DATA = 234,
  ERROR_BADDB = 1009,
  ERROR_BADKEY = 1010,
  ERROR_CANTOPEN = 1011,
  ERROR_CANTREAD = 1012,
  ERROR_CANTWRITE = 1013,
  ERROR_REGISTRY_CORRUPT = 1015,
  ERROR_KEY_DELETED = 1018,
};

enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_CREATE_LINK = 0x0020,
  KEY_READ = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_ALL_ACCESS = 0xF003F,
};

// Value types; any other number is stored and returned as it is.
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens subKey below key, creating it and every missing key along the path ("A\B\C"); an empty
// subKey opens key itself. Access with any write right fails with ERROR_ACCESS_DENIED while the hive
// is read-only. A hive that cannot be read as a hive gives ERROR_REGISTRY_CORRUPT and is left alone.
uint32_t RegCreateKeyExA(HKEY key, const std::string& subKey, uint32_t options, REGSAM access, HKEY* result,
                         uint32_t* disposition = nullptr);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing. An empty subKey opens key itself.
uint32_t RegOpenKeyExA(HKEY key, const std::string& subKey, uint32_t options, REGSAM access, HKEY* result);
// Stores the value's type and exactly size bytes (a REG_SZ brings its own terminating zero). An empty
// name is the key's default value. The change is on disk when this returns.
uint32_t RegSetValueExA(HKEY key, const std::string& valueName, uint32_t type, const void* data, uint32_t size);
// Reads a value's type and bytes; either pointer may be null. ERROR_FILE_NOT_FOUND when missing.
uint32_t RegQueryValueExA(HKEY key, const std::string& valueName, uint32_t* type, std::string* data);
// Removes a value of the key (opened with KEY_SET_VALUE); ERROR_FILE_NOT_FOUND when there is none.
uint32_t RegDeleteValueA(HKEY key, const std::string& valueName);
// Removes the key subKey below key together with its values. A key that has subkeys is not removed
// (ERROR_ACCESS_DENIED), a missing one gives ERROR_FILE_NOT_FOUND; subKey must name a key below key.
uint32_t RegDeleteKeyA(HKEY key, const std::string& subKey);
uint32_t RegCloseKey(HKEY key);
