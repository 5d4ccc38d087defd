#pragma once
// A Windows executable (PE32 or PE32+) as the packer reads and rewrites it: its headers, its
// sections and its resource tree. The file is mapped read-only and every offset taken from it is
// checked before use, so a damaged base is refused with a message instead of read out of bounds.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A resource type or name: a number (Text empty) or a text of UTF-16 code units.
struct PeResourceId {
  uint16_t Number = 0;
  std::u16string Text;

  static PeResourceId Of(uint16_t number) { return {number, {}}; }
  // "#N" is the number N, as the look-up reads it; any other text must be ASCII.
  static bool FromText(const std::string& text, PeResourceId* id);
  // "#N" for a number; the text otherwise (UTF-8).
  std::string Display() const;
  bool IsNumber() const { return Text.empty(); }
  // The order of a resource directory: texts first, by code unit, then numbers ascending.
  bool operator<(const PeResourceId& other) const;
  bool operator==(const PeResourceId& other) const { return Number == other.Number && Text == other.Text; }
};

struct PeResource {
  PeResourceId Type, Name;
  uint16_t Language = 0;
  uint32_t CodePage = 0;
  uint64_t Size = 0;
  // Puts the Size bytes into the output file at the given offset; gives the reason on failure.
  std::function<std::string(int fd, uint64_t at)> WriteAt;
  // The bytes in the mapped base, for a resource read from one; null otherwise.
  const unsigned char* Memory = nullptr;
  // Resources given the same nonzero value (and code page) hold the same bytes: the written tree
  // points them at one data entry, so those bytes are stored once.
  uint64_t SameBytes = 0;
};

class PeImage {
 public:
  // Whether the file starts as a Windows executable does ("MZ").
  static bool Looks(const std::string& hostPath);
  // Maps the file and reads its headers and resources; on failure gives null and the reason.
  static std::unique_ptr<PeImage> Open(const std::string& hostPath, std::string* fault);
  ~PeImage();
  PeImage(const PeImage&) = delete;
  PeImage& operator=(const PeImage&) = delete;

  bool Is64() const { return is64_; }
  // The base's resources in directory order, each writing its bytes from the mapping.
  const std::vector<PeResource>& Resources() const { return resources_; }

  // Writes the base with its resource tree replaced by the given resources into fd (an empty
  // file), as the last section, and fixes the sizes and the checksum. Gives the reason on failure.
  std::string Write(int fd, std::vector<PeResource> resources) const;

 private:
  struct Section {
    uint32_t VirtualSize, VirtualAddress, RawSize, RawOffset, Characteristics;
  };
  PeImage() = default;
  std::string Read();
  std::string ReadTree(uint64_t treeOffset, uint64_t treeEnd);
  // Where the section ends in memory, its size rounded up to the section alignment.
  uint64_t VirtualEnd(const Section& s) const;
  // The place in the file of `size` bytes at `rva`, or false when they are not all in one section.
  bool FileOffsetOf(uint32_t rva, uint64_t size, uint64_t* offset) const;

  std::string path_;
  int descriptor_ = -1;
  const unsigned char* bytes_ = nullptr;
  uint64_t size_ = 0;
  bool is64_ = false;
  uint64_t optional_ = 0;       // file offset of the optional header
  uint64_t sectionTable_ = 0;   // file offset of the section table
  uint32_t sizeOfHeaders_ = 0, sectionAlignment_ = 0, fileAlignment_ = 0;
  std::vector<Section> sections_;
  int resourceSection_ = -1;    // the section holding the resource tree, or -1
  bool resourceSectionAlone_ = false;  // it is a ".rsrc" section that starts with the tree
  std::vector<PeResource> resources_;
};
