/*
 * Maps a program file read-only and turns the resource table at its end into a sorted list of
 * items that point straight into the mapping. Open checks and builds that list, and Find relies on
 * the order Open enforced. OpenInstaller reports a damaged or empty table as one error, and
 * HInstance goes through it to open the running program's own file on first use. An item's name
 * and bytes last only as long as its table, because the destructor unmaps them.
 */
#include "platform/posix/ResourceTable.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Files.h"

namespace {

// A table that fails the checks, told apart from a file that cannot be opened at all.
struct DamagedTable : Exception {
  using Exception::Exception;
};

// Works down from the highest byte, so p[0] ends up lowest whatever the machine's byte order: 01
// 02 followed by six zeros gives 0x0201, or 513.
uint64_t Read64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint32_t Read32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The table's one ordering, by type and then by name. Open checks with it and Find searches with
// it, so it must match the order in which tables are written. Language takes no part.
bool Before(const ResourceItem& a, uint16_t type, std::string_view name) {
  return a.Type != type ? a.Type < type : a.Name < name;
}

// mainInstance is what HInstance hands out and may point to a module owned elsewhere; ownModule
// owns only the one opened here.
HMODULE mainInstance = nullptr;
std::unique_ptr<ResourceTable> ownModule;

}  // namespace

std::unique_ptr<ResourceTable> ResourceTable::Open(const std::string& hostPath) {
  // A throw further down destroys module, and its destructor unmaps and closes whatever was
  // acquired by then.
  std::unique_ptr<ResourceTable> module(new ResourceTable);
  module->hostPath_ = hostPath;
  module->descriptor_ = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (module->descriptor_ < 0) throw Exception(Format("Cannot open module %s: %s", hostPath.c_str(), strerror(errno)));
  struct stat info;
  if (fstat(module->descriptor_, &info) != 0) throw Exception(Format("Cannot read module %s", hostPath.c_str()));
  const uint64_t size = uint64_t(info.st_size);
  module->imageSize_ = size;
  // This also covers an empty file, which mmap would refuse. The whole file then counts as the
  // image.
  if (size < resformat::TrailerSize) return module;
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, module->descriptor_, 0);
  if (mapping == MAP_FAILED) throw Exception(Format("Cannot map module %s", hostPath.c_str()));
  module->mapping_ = mapping;
  module->mappingSize_ = size;
  const auto* bytes = static_cast<const unsigned char*>(mapping);
  const unsigned char* trailer = bytes + size - resformat::TrailerSize;
  if (memcmp(trailer, resformat::Magic, 8) != 0 || memcmp(trailer + 32, resformat::Magic, 8) != 0) return module;

  // Every offset is checked against the file before it is used, so a damaged table is refused
  // instead of read beyond the mapping.
  const uint64_t image = Read64(trailer + 8), table = Read64(trailer + 16), count = Read64(trailer + 24);
  const uint64_t tableEnd = size - resformat::TrailerSize;
  const auto malformed = [&] { return DamagedTable(Format("The resource table of %s is damaged", hostPath.c_str())); };
  // Dividing the room instead of multiplying count avoids overflow: 100 bytes between table and
  // trailer allow 100 / 32 = 3 entries.
  if (image > table || table > tableEnd || count > (tableEnd - table) / resformat::EntrySize) throw malformed();
  const uint64_t namesStart = table + count * resformat::EntrySize;
  module->imageSize_ = image;
  module->items_.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char* e = bytes + table + i * resformat::EntrySize;
    ResourceItem item;
    item.Type = Read16(e);
    item.Language = Read16(e + 2);
    const uint64_t nameLength = Read32(e + 4), nameOffset = Read64(e + 8);
    const uint64_t offset = Read64(e + 16);
    item.Size = Read64(e + 24);
    if (nameOffset < namesStart || nameOffset > tableEnd || nameLength > tableEnd - nameOffset) throw malformed();
    if (offset < image || offset > table || item.Size > table - offset) throw malformed();
    item.Name = std::string_view(reinterpret_cast<const char*>(bytes + nameOffset), nameLength);
    item.Memory = bytes + offset;
    item.Module = module.get();
    // Strict order also refuses two entries with equal type and name, even when their languages
    // differ.
    if (!module->items_.empty() && !Before(module->items_.back(), item.Type, item.Name)) throw malformed();
    module->items_.push_back(item);
  }
  return module;
}

ResourceTable::~ResourceTable() {
  if (mapping_) munmap(mapping_, mappingSize_);
  if (descriptor_ >= 0) close(descriptor_);
}

const ResourceItem* ResourceTable::Find(uint16_t type, std::string_view name) const {
  const std::string upper = UpperCaseName(name);
  // The key is captured by the lambda, so the 0 is only a placeholder. The search stops at the
  // first item not before the key, which may be a different item, hence the test that follows.
  auto it = std::lower_bound(items_.begin(), items_.end(), 0, [&](const ResourceItem& item, int) {
    return Before(item, type, upper);
  });
  if (it == items_.end() || it->Type != type || it->Name != upper) return nullptr;
  return &*it;
}

std::unique_ptr<ResourceTable> OpenInstaller(const std::string& hostPath, const std::string& shownName) {
  std::unique_ptr<ResourceTable> module;
  try {
    module = ResourceTable::Open(hostPath);
  } catch (const DamagedTable&) {
  }
  // A file cut anywhere loses the trailer at its end, and so the whole table.
  if (!module || module->Items().empty())
    throw Exception(Format("The installer %s is damaged or incomplete", shownName.c_str()));
  return module;
}

HMODULE HInstance() {
  if (!mainInstance) {
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw Exception("Cannot find the program's own file");
    ownModule = OpenInstaller(std::string(path, size_t(n)), GetModuleFileNameA());
    mainInstance = ownModule.get();
  }
  return mainInstance;
}

void SetMainInstance(HMODULE module) { mainInstance = module; }
