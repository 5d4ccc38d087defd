#include "platform/ResourceTreeCheck.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

constexpr uint64_t DirectorySize = 16, EntrySize = 8, DataEntrySize = 16, SectionHeaderSize = 40;
constexpr uint32_t Subdirectory = 0x80000000u, NamedEntry = 0x80000000u;
constexpr int Levels = 3;  // type, name, language

uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A section as far as the file holds it: what lies beyond its raw bytes is not the file's.
struct Span {
  uint64_t Start, End;
};

class TreeWalk {
 public:
  TreeWalk(const unsigned char* tree, uint64_t size, const std::vector<Span>& filled)
      : tree_(tree), size_(size), budget_(size), filled_(filled) {}

  bool Directory(uint64_t offset, int level) {
    if (!Within(offset, DirectorySize) || !directories_.insert(offset).second) return false;
    const unsigned char* d = tree_ + offset;
    const uint64_t count = uint64_t(Get16(d + 12)) + Get16(d + 14);
    const uint64_t bytes = DirectorySize + EntrySize * count;
    // Sound directories never share bytes, so together they take no more than the tree: this keeps
    // the walk linear even in a tree of overlapping directories.
    if (!Within(offset, bytes) || bytes > budget_) return false;
    budget_ -= bytes;
    for (uint64_t i = 0; i < count; ++i) {
      const unsigned char* e = d + DirectorySize + EntrySize * i;
      const uint32_t name = Get32(e), target = Get32(e + 4);
      if ((name & NamedEntry) && !Name(name & ~NamedEntry)) return false;
      const bool below = (target & Subdirectory) != 0;
      if (below != (level + 1 < Levels)) return false;
      if (below ? !Directory(target & ~Subdirectory, level + 1) : !Data(target)) return false;
    }
    return true;
  }

 private:
  bool Within(uint64_t offset, uint64_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }

  bool Name(uint64_t offset) const {
    return Within(offset, 2) && Within(offset + 2, 2 * uint64_t(Get16(tree_ + offset)));
  }

  // Several names may lead to one data entry: that is how items of identical bytes are stored once.
  // A data entry is a leaf, so sharing one cannot make the walk loop or grow.
  bool Data(uint64_t offset) const {
    if (!Within(offset, DataEntrySize)) return false;
    const uint64_t rva = Get32(tree_ + offset), size = Get32(tree_ + offset + 4);
    return std::any_of(filled_.begin(), filled_.end(),
                       [&](const Span& s) { return rva >= s.Start && rva <= s.End && size <= s.End - rva; });
  }

  const unsigned char* tree_;
  uint64_t size_, budget_;
  const std::vector<Span>& filled_;
  std::set<uint64_t> directories_;
};

}  // namespace

bool ResourceTreeSound(const unsigned char* image, uint64_t imageSize, uint64_t fileSize) {
  if (imageSize < 0x40) return false;
  const uint64_t pe = Get32(image + 0x3C);
  if (pe > imageSize || imageSize - pe < 24 || Get32(image + pe) != 0x00004550) return false;
  const unsigned char* coff = image + pe + 4;
  const uint64_t sectionCount = Get16(coff + 2), optionalSize = Get16(coff + 16);
  const uint64_t optional = pe + 24;
  if (optionalSize < 2 || optionalSize > imageSize - optional) return false;
  const uint16_t magic = Get16(image + optional);
  if (magic != 0x10B && magic != 0x20B) return false;
  const uint64_t directories = magic == 0x20B ? 112 : 96;
  if (optionalSize < directories) return false;
  const uint64_t directoryCount = Get32(image + optional + directories - 4);
  if (directoryCount < 3 || directories + 8 * directoryCount > optionalSize) return true;
  const uint64_t treeRva = Get32(image + optional + directories + 2 * 8);
  if (treeRva == 0) return true;
  const uint64_t table = optional + optionalSize;
  if (table > imageSize || SectionHeaderSize * sectionCount > imageSize - table) return false;

  std::vector<Span> filled;
  const Span* home = nullptr;
  for (uint64_t i = 0; i < sectionCount; ++i) {
    const unsigned char* h = image + table + SectionHeaderSize * i;
    const uint64_t virtualSize = Get32(h + 8), start = Get32(h + 12), rawSize = Get32(h + 16), rawOffset = Get32(h + 20);
    const uint64_t end = start + std::min(virtualSize ? virtualSize : rawSize, rawSize);
    if (end > imageSize || (fileSize != 0 && rawSize != 0 && rawOffset + rawSize > fileSize)) {
      // A section past the image or the file is damage only where the tree or its items would lie.
      if (treeRva >= start && treeRva < start + std::max(virtualSize, rawSize)) return false;
      continue;
    }
    filled.push_back({start, end});
  }
  for (const Span& s : filled)
    if (treeRva >= s.Start && treeRva < s.End) home = &s;
  if (!home) return false;
  TreeWalk walk(image + treeRva, home->End - treeRva, filled);
  return walk.Directory(0, 0);
}
