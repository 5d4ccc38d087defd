#include "platform/Files.h"

#include <vector>

#include "platform/Errors.h"

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test, moving a handle onto itself would close the file it holds.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() { Close(); }

bool SplitEntry(const std::string& entry, std::vector<std::string>& parts) {
  parts.clear();
  // Checked first because the loop drops empty components and would accept "a\" as "a".
  if (!entry.empty() && (entry.back() == '\\' || entry.back() == '/')) return SetLastError(ERROR_INVALID_NAME), false;
  // Runs one step past the last character so that the final component is cut off too; "a\.\b"
  // gives a and b.
  for (size_t i = 0, start = 0; i <= entry.size(); ++i) {
    if (i < entry.size() && entry[i] != '\\' && entry[i] != '/') continue;
    std::string part = entry.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return SetLastError(ERROR_INVALID_NAME), false;
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return SetLastError(ERROR_INVALID_NAME), false;
  return true;
}

bool DirectoryExists(const std::string& path) {
  const uint32_t attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// A drive root ("C:\", "C:") or the current drive's root ("\"): nothing above it to create.
bool IsRoot(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  // An empty path would otherwise pass the final comparison, 0 == 0, and count as a root.
  if (start == 0 && path.empty()) return false;
  while (start < path.size() && separator(path[start])) ++start;
  return start == path.size();
}

}  // namespace

bool ForceDirectories(const std::string& path, std::vector<std::string>* made) {
  if (path.empty()) throw EInOutError("Unable to create directory");
  // Walk up to the first folder that exists, then create the missing ones from the top down.
  std::vector<std::string> missing;
  std::string folder = path;
  while (!folder.empty() && !DirectoryExists(folder)) {
    if (IsRoot(folder)) break;
    missing.push_back(folder);
    size_t cut = folder.find_last_of("\\/");
    while (cut != std::string::npos && cut > 0 && (folder[cut - 1] == '\\' || folder[cut - 1] == '/')) --cut;
    if (cut == std::string::npos || cut == 0 || (cut == 2 && folder[1] == ':')) break;
    folder.resize(cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryA(*it)) break;
    if (made) made->push_back(*it);
  }
  return DirectoryExists(path);
}
