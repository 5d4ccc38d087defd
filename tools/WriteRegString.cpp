#include "platform/vcl/Registry.h"
#include "tools/MyTools.h"

bool WriteRegString(const std::string& keyPath, const std::string& valueName, const std::string& text) {
  bool result = false;
  try {
    // The object closes its key when it goes, on every way out of this block.
    TRegistry registry(KEY_ALL_ACCESS);
    registry.RootKey = HKEY_CURRENT_USER;
    if (registry.OpenKey(keyPath, true)) {
      registry.WriteString(valueName, text);
      result = true;
    }
    registry.CloseKey();
  } catch (...) {
    result = false;
  }
  return result;
}
