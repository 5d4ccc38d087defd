#pragma once
// Resources carried by an executable: items of (type, upper-case name, language, bytes), read in
// place from the module's image. Each backend has its own kind of module.
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t RT_RCDATA = 10;
constexpr uint16_t RT_VERSION = 16;
constexpr uint16_t LANG_POLISH_DEFAULT = 1045;

class ResourceModule;

// One item as the module holds it: Memory points into the module's mapped image.
struct ResourceItem {
  uint16_t Type = 0;
  uint16_t Language = 0;
  std::string_view Name;
  const unsigned char* Memory = nullptr;
  uint64_t Size = 0;
  // The module the item belongs to, for a backend that copies the bytes by other means than memory.
  const ResourceModule* Module = nullptr;
};

// An executable whose resources can be looked up by type and name.
class ResourceModule {
 public:
  virtual ~ResourceModule() = default;
  // Finds the item by its name in upper case; null when there is none. The item lives as long as
  // the module.
  virtual const ResourceItem* Find(uint16_t type, std::string_view name) const = 0;
};

using HMODULE = ResourceModule*;

// The installer's own executable. Opened on first use; a test may install another module instead.
// A file whose resource table is missing or damaged raises "The installer %s is damaged or
// incomplete" with the program's file name, since the program cannot run without its resources.
HMODULE HInstance();
void SetMainInstance(HMODULE module);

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

// Upper case of ASCII letters only, as the resource look-up compares names.
std::string UpperCaseName(std::string_view name);
