#include "uninstall/UninstallLog.h"

#include "platform/Files.h"

std::string ErrorText(uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "in use";
    case ERROR_DIR_NOT_EMPTY: return "folder not empty";
    case ERROR_INVALID_NAME: return "invalid name";
    case ERROR_STOPPED_ON_SYMLINK: return "stopped at a symbolic link";
  }
  return "system error " + std::to_string(code);
}
