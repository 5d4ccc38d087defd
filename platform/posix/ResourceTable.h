#pragma once
// The posix form of a module's resources: a table of (type, upper-case name, language, bytes)
// appended to the program file, read in place from a read-only mapping.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Resources.h"

class ResourceTable final : public ResourceModule {
 public:
  // Opens the file and reads its table; a file without a table is a module with no resources.
  // Throws Exception when the file cannot be opened or its table is malformed.
  static std::unique_ptr<ResourceTable> Open(const std::string& hostPath);
  ~ResourceTable() override;
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  // Upper-cases the name and finds the item by binary search.
  const ResourceItem* Find(uint16_t type, std::string_view name) const override;
  const std::vector<ResourceItem>& Items() const { return items_; }
  // Bytes of the file before the resource table: the program itself.
  uint64_t ImageSize() const { return imageSize_; }
  const std::string& HostPath() const { return hostPath_; }
  int Descriptor() const { return descriptor_; }
  // Where an item of this table starts in the file, for an in-kernel copy.
  uint64_t OffsetOf(const ResourceItem& item) const { return uint64_t(item.Memory - static_cast<const unsigned char*>(mapping_)); }

 private:
  ResourceTable() = default;
  std::string hostPath_;
  int descriptor_ = -1;
  void* mapping_ = nullptr;
  uint64_t mappingSize_ = 0;
  uint64_t imageSize_ = 0;
  std::vector<ResourceItem> items_;
};

// Opens a program file as HInstance opens its own: a file whose table is missing or damaged raises
// "The installer %s is damaged or incomplete" with shownName, since the program cannot run without
// its resources.
std::unique_ptr<ResourceTable> OpenInstaller(const std::string& hostPath, const std::string& shownName);

// The on-disk layout of the table, shared by the reader and the packer.
namespace resformat {
constexpr char Magic[8] = {'S', 'E', 'T', 'U', 'P', 'R', 'E', 'S'};
// Trailer, at the very end of the file: magic, image size, table offset, entry count, magic.
constexpr uint64_t TrailerSize = 8 + 8 + 8 + 8 + 8;
// Entry: type u16, language u16, name length u32, name offset u64, data offset u64, size u64.
constexpr uint64_t EntrySize = 2 + 2 + 4 + 8 + 8 + 8;
// Large items start on a block boundary, so that an in-kernel copy can share blocks; small
// ones are packed densely.
constexpr uint64_t LargeItem = 1 << 20;
constexpr uint64_t LargeAlignment = 4096;
constexpr uint64_t SmallAlignment = 16;
}  // namespace resformat
