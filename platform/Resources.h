#pragma once
// Resources carried by an executable: a table of (type, upper-case name, language, bytes)
// appended to the program file. The table and the bytes are read in place from a mapping.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t RT_RCDATA = 10;
constexpr uint16_t RT_VERSION = 16;
constexpr uint16_t LANG_POLISH_DEFAULT = 1045;

// One item as the mapping holds it: Memory points into the mapped file, Offset is its place in the
// file for an in-kernel copy.
struct ResourceItem {
  uint16_t Type = 0;
  uint16_t Language = 0;
  std::string_view Name;
  const unsigned char* Memory = nullptr;
  uint64_t Size = 0;
  int FileDescriptor = -1;
  uint64_t Offset = 0;
};

// An executable file with its resource table, mapped read-only.
class ResourceModule {
 public:
  // Opens the file and reads its table; a file without a table is a module with no resources.
  // Throws Exception when the file cannot be opened or its table is malformed.
  static std::unique_ptr<ResourceModule> Open(const std::string& hostPath);
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  // Upper-cases the name and finds the item by binary search; null when there is none.
  const ResourceItem* Find(uint16_t type, std::string_view name) const;
  const std::vector<ResourceItem>& Items() const { return items_; }
  // Bytes of the file before the resource table: the program itself.
  uint64_t ImageSize() const { return imageSize_; }
  const std::string& HostPath() const { return hostPath_; }
  int Descriptor() const { return descriptor_; }

 private:
  ResourceModule() = default;
  std::string hostPath_;
  int descriptor_ = -1;
  void* mapping_ = nullptr;
  uint64_t mappingSize_ = 0;
  uint64_t imageSize_ = 0;
  std::vector<ResourceItem> items_;
};

using HMODULE = ResourceModule*;

// The installer's own executable. Opened on first use; a test may install another module instead.
// A file whose resource table is missing or damaged raises "The installer %s is damaged or
// incomplete" with the program's file name, since the program cannot run without its resources.
HMODULE HInstance();
void SetMainInstance(HMODULE module);
// Opens a program file as HInstance opens its own, naming it shownName in the failure.
std::unique_ptr<ResourceModule> OpenInstaller(const std::string& hostPath, const std::string& shownName);

// Hands the item's bytes to piece in order, some at a time, in memory that stays small whatever
// the item's size. False when piece returns false or the bytes cannot be read.
bool ReadResourcePieces(const ResourceItem& item, const std::function<bool(const unsigned char* bytes, size_t size)>& piece);

// The framework's stream over one RT_RCDATA item: raises EResNotFound "Resource %s not found".
class TResourceStream {
 public:
  TResourceStream(HMODULE module, const std::string& name, uint16_t type);
  const ResourceItem& Item() const { return *item_; }
  const unsigned char* Memory() const { return item_->Memory; }
  uint64_t Size() const { return item_->Size; }

 private:
  const ResourceItem* item_;
};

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

// Upper case of ASCII letters only, as the resource look-up compares names.
std::string UpperCaseName(std::string_view name);
