/*
 * Passes the program's registry calls on to winapi, translating the key through SystemKey first
 * and reporting the outcome as a status code. Keys opened or created here belong to the caller,
 * who gives them back through RegCloseKey.
 */
#include "platform/Registry.h"

#include "platform/win32/WinApi.h"

namespace {

// Our predefined root is a number of our own; every other key is the system's handle.
void* SystemKey(HKEY key) { return key == HKEY_CURRENT_USER ? winapi::CurrentUserKey() : static_cast<void*>(key); }

}  // namespace

uint32_t RegCreateKeyExA(HKEY key, const std::string& subKey, uint32_t options, REGSAM access, HKEY* result,
                         uint32_t* disposition) {
  void* opened = nullptr;
  // The handle goes to a local first, so that a failed call leaves null in result and not a
  // leftover handle.
  const uint32_t status = winapi::KeyCreate(SystemKey(key), subKey.c_str(), options, access, &opened, disposition);
  *result = status == ERROR_SUCCESS ? static_cast<HKEY>(opened) : nullptr;
  return status;
}

uint32_t RegOpenKeyExA(HKEY key, const std::string& subKey, uint32_t options, REGSAM access, HKEY* result) {
  void* opened = nullptr;
  const uint32_t status = winapi::KeyOpen(SystemKey(key), subKey.c_str(), options, access, &opened);
  *result = status == ERROR_SUCCESS ? static_cast<HKEY>(opened) : nullptr;
  return status;
}

uint32_t RegSetValueExA(HKEY key, const std::string& valueName, uint32_t type, const void* data, uint32_t size) {
  return winapi::KeySetValue(SystemKey(key), valueName.c_str(), type, data, size);
}

uint32_t RegQueryValueExA(HKEY key, const std::string& valueName, uint32_t* type, std::string* data) {
  return winapi::KeyQueryValue(SystemKey(key), valueName.c_str(), type, data);
}

uint32_t RegDeleteValueA(HKEY key, const std::string& valueName) {
  return winapi::KeyDeleteValue(SystemKey(key), valueName.c_str());
}

uint32_t RegDeleteKeyA(HKEY key, const std::string& subKey) {
  // An empty name would remove the key itself, which the portable call does not offer.
  if (subKey.empty()) return ERROR_INVALID_PARAMETER;
  return winapi::KeyDelete(SystemKey(key), subKey.c_str());
}

uint32_t RegCloseKey(HKEY key) {
  // The predefined root was never opened, so there is nothing to give back and closing it succeeds
  // without a system call.
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  return winapi::KeyClose(SystemKey(key));
}
