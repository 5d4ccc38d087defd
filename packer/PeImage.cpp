/*
 * Reads a Windows executable through a read-only mapping and writes a copy of it whose resource
 * tree is built anew from a given list. Open maps the file, then Read checks the headers and
 * sections and hands the old tree to ReadTree, which lists its resources. Write relies on the
 * offsets and the section list that Read stored, and repeats few of its checks. The listed
 * resources point into the mapping, so the image must outlive their use.
 */
#include "packer/PeImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/Errors.h"

namespace {

// A 32-bit process has 2 GiB of address space, and the whole image, payload included, is mapped
// into one free stretch of it beside the system libraries, the heap and the stacks; half of it is
// what can be counted on.
constexpr uint64_t MaxImage32 = uint64_t(1) << 30;
// The page size of the loaders that map an image from its file.
constexpr uint64_t PageSize = 4096;

constexpr uint32_t ScnInitializedData = 0x00000040;
constexpr uint32_t ScnMemRead = 0x40000000;
constexpr uint64_t SectionHeaderSize = 40;
constexpr uint64_t ResourceDirectorySize = 16, ResourceEntrySize = 8, ResourceDataEntrySize = 16;
constexpr uint64_t DataAlignment = 8;
// More resources than any real program has; a tree that yields more reuses its directories.
constexpr size_t MaxResources = size_t(1) << 20;

uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Set16(std::string& s, uint64_t at, uint16_t v) { s[at] = char(v & 0xFF), s[at + 1] = char(v >> 8); }
void Set32(std::string& s, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}
// Works for any alignment but zero: 4097 aligned to 4096 gives 8192, and 8192 stays.
uint64_t AlignUp(uint64_t v, uint64_t alignment) { return (v + alignment - 1) / alignment * alignment; }
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Writes at a given place without moving the descriptor's position, and goes on after a partial
// write. A write of zero bytes counts as an I/O error, since repeating it might go on without end.
// Gives an empty string on success, as the other steps of Write do.
std::string WriteAll(int fd, const void* data, uint64_t size, uint64_t at) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(fd, p, size_t(std::min<uint64_t>(size, 1 << 30)), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return strerror(n < 0 ? errno : EIO);
    p += n, at += uint64_t(n), size -= uint64_t(n);
  }
  return "";
}

// The checksum of the optional header: a 16-bit one's-complement sum of the file (whose checksum
// field holds zero) plus the file's length.
std::string CheckSum(int fd, uint64_t length, uint32_t* sum) {
  uint64_t total = 0;
  std::vector<unsigned char> buffer(1 << 20);
  for (uint64_t at = 0; at < length;) {
    const ssize_t n = pread(fd, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), length - at)), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return strerror(n < 0 ? errno : EIO);
    if (n % 2) buffer[size_t(n)] = 0;
    for (ssize_t i = 0; i < n; i += 2) {
      total += Get16(&buffer[size_t(i)]);
      // Folds the carry back in after each word, so the total stays within 16 bits: 0xFFFF + 2 is
      // 0x10001, which becomes 2.
      total = (total & 0xFFFF) + (total >> 16);
    }
    at += uint64_t(n);
  }
  total = (total & 0xFFFF) + (total >> 16);
  *sum = uint32_t(total + length);
  return "";
}

}  // namespace

// "#12" gives the number 12 and "ICON" a name. "#70000" is refused, not taken for a name, because
// it does not fit 16 bits. Names are limited to ASCII and keep their case. After a refusal *id may
// hold the part of a name read so far.
bool PeResourceId::FromText(const std::string& text, PeResourceId* id) {
  if (text.size() > 1 && text[0] == '#' && text.size() <= 6 &&
      std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const unsigned long n = std::stoul(text.substr(1));
    if (n > 0xFFFF) return false;
    *id = Of(uint16_t(n));
    return true;
  }
  if (text.empty() || text.size() > 0xFFFF) return false;
  id->Number = 0;
  id->Text.clear();
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    id->Text += char16_t(c);
  }
  return true;
}

std::string PeResourceId::Display() const {
  if (IsNumber()) return "#" + std::to_string(Number);
  std::string out;
  // Turns each 16-bit unit into UTF-8 by itself: 0xE9 takes the second branch and becomes the
  // bytes C3 A9.
  for (char16_t c : Text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | c >> 12), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Names come before numbers, as a resource directory demands of its entries. Write sorts by this
// order and then counts the names and numbers of a directory separately, so a change here would
// make its directories wrong.
bool PeResourceId::operator<(const PeResourceId& other) const {
  if (IsNumber() != other.IsNumber()) return !IsNumber();
  return IsNumber() ? Number < other.Number : Text < other.Text;
}

// A quick test of two bytes; a file that passes can still be refused by Open. A file that cannot
// be read gives false without a reason.
bool PeImage::Looks(const std::string& hostPath) {
  char magic[2] = {};
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool mz = read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
  close(fd);
  return mz;
}

// On every failure the half-built image is destroyed on return, which releases whatever descriptor
// and mapping it had by then.
std::unique_ptr<PeImage> PeImage::Open(const std::string& hostPath, std::string* fault) {
  std::unique_ptr<PeImage> image(new PeImage);
  image->path_ = hostPath;
  image->descriptor_ = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (image->descriptor_ < 0 || fstat(image->descriptor_, &info) != 0) {
    *fault = "cannot read " + hostPath + ": " + strerror(errno);
    return nullptr;
  }
  image->size_ = uint64_t(info.st_size);
  // mmap refuses a length of zero, so an empty file stays unmapped and Read turns it away by its
  // size before touching a byte.
  if (image->size_ > 0) {
    void* mapping = mmap(nullptr, image->size_, PROT_READ, MAP_SHARED, image->descriptor_, 0);
    if (mapping == MAP_FAILED) {
      *fault = "cannot map " + hostPath + ": " + strerror(errno);
      return nullptr;
    }
    image->bytes_ = static_cast<const unsigned char*>(mapping);
  }
  *fault = image->Read();
  if (!fault->empty()) {
    *fault = hostPath + " " + *fault;
    return nullptr;
  }
  return image;
}

// Ends the mapping, and with it the bytes behind Memory and WriteAt of each resource that ReadTree
// listed, copies of those resources included.
PeImage::~PeImage() {
  if (bytes_) munmap(const_cast<unsigned char*>(bytes_), size_);
  if (descriptor_ >= 0) close(descriptor_);
}

std::string PeImage::Read() {
  if (size_ < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') return "is not a Windows executable: no \"MZ\" header";
  const uint64_t pe = Get32(bytes_ + 0x3C);
  // The size is at least 64 here, so the subtraction cannot wrap. The 24 bytes are the signature
  // and the COFF header, which makes the reads from coff below stay inside the file.
  if (pe > size_ - 24 || memcmp(bytes_ + pe, "PE\0\0", 4) != 0) return "is not a Windows executable: no \"PE\" header";
  const unsigned char* coff = bytes_ + pe + 4;
  const uint16_t sectionCount = Get16(coff + 2), optionalSize = Get16(coff + 16);
  optional_ = pe + 24;
  if (optionalSize < 2 || optional_ + optionalSize > size_) return "has a damaged optional header";
  const uint16_t magic = Get16(bytes_ + optional_);
  if (magic != 0x10B && magic != 0x20B) return "has an optional header of unknown kind";
  is64_ = magic == 0x20B;
  // The directories start at 112 in a 64-bit optional header and at 96 in a 32-bit one, because
  // some of its fields are wider. Their count is the four bytes just before them.
  const uint64_t directories = is64_ ? 112 : 96;
  if (optionalSize < directories) return "has a damaged optional header";
  const uint32_t directoryCount = Get32(bytes_ + optional_ + directories - 4);
  // The resource directory is number 2, so at least three must be present; Write stores into that
  // slot without asking again.
  if (directoryCount < 3 || directories + 8 * uint64_t(directoryCount) > optionalSize)
    return "has no room for a resource directory in its optional header";
  sectionAlignment_ = Get32(bytes_ + optional_ + 32);
  fileAlignment_ = Get32(bytes_ + optional_ + 36);
  sizeOfHeaders_ = Get32(bytes_ + optional_ + 60);
  if (!PowerOfTwo(sectionAlignment_) || !PowerOfTwo(fileAlignment_)) return "has a damaged alignment";
  // Below the page size a loader maps the file as it stands, which only works where every section
  // sits at the same offset in the file as in memory.
  if (sectionAlignment_ < PageSize && sectionAlignment_ != fileAlignment_)
    return Format("has a SectionAlignment of %u, below the page size (%llu) and not equal to its FileAlignment (%u)",
                  sectionAlignment_, (unsigned long long)PageSize, fileAlignment_);
  if (sizeOfHeaders_ > size_) return "has headers longer than the file";
  sectionTable_ = optional_ + optionalSize;
  if (sectionTable_ + SectionHeaderSize * sectionCount > std::min<uint64_t>(sizeOfHeaders_, size_))
    return "has a section table beyond its headers";
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const unsigned char* h = bytes_ + sectionTable_ + SectionHeaderSize * i;
    const Section s{Get32(h + 8), Get32(h + 12), Get32(h + 16), Get32(h + 20), Get32(h + 36)};
    if (s.RawSize > 0 && (s.RawOffset > size_ || s.RawSize > size_ - s.RawOffset))
      return Format("has a section %d that runs past the end of the file", i + 1);
    // Strict address order makes the last section the highest one. Write depends on that when it
    // asks whether the resource section is the last and may be replaced.
    if (!sections_.empty() && s.VirtualAddress <= sections_.back().VirtualAddress)
      return "has sections out of address order";
    if (!sections_.empty() && s.VirtualAddress < VirtualEnd(sections_.back()))
      return Format("has sections %d and %d that overlap in memory", i, i + 1);
    if (sectionAlignment_ < PageSize && s.RawOffset != s.VirtualAddress)
      return Format("has a section %d whose place in the file differs from its address, as a SectionAlignment below "
                    "the page size does not allow", i + 1);
    sections_.push_back(s);
  }
  const uint64_t imageSize = Get32(bytes_ + optional_ + 56);
  if (!sections_.empty() && VirtualEnd(sections_.back()) > imageSize)
    return "has sections beyond its SizeOfImage";
  // The new section goes after the image: anything the base points to beyond it would be covered.
  static const char* const directoryNames[] = {
      "export", "import", "resource", "exception", "security", "base relocation", "debug", "architecture",
      "global pointer", "TLS", "load configuration", "bound import", "import address", "delay import",
      "CLR runtime", "reserved"};
  for (uint32_t i = 0; i < std::min<uint32_t>(directoryCount, 16); ++i) {
    const uint64_t rva = Get32(bytes_ + optional_ + directories + 8 * i), size = Get32(bytes_ + optional_ + directories + 8 * i + 4);
    // The security directory holds a file offset, and is refused below when it is there at all.
    if (i == 4 || rva == 0) continue;
    if (rva + size > imageSize)
      return Format("has its %s directory (data directory %u) pointing outside its image", directoryNames[i], i);
  }
  if (directoryCount > 4 && Get32(bytes_ + optional_ + directories + 4 * 8 + 4) != 0)
    return "is signed, and packing would break the signature: sign the packed installer instead";

  const uint32_t treeRva = Get32(bytes_ + optional_ + directories + 2 * 8);
  // A program without resources is accepted with an empty list; Write then adds a section instead
  // of replacing one.
  if (treeRva == 0) return "";
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (treeRva >= s.VirtualAddress && treeRva - s.VirtualAddress < s.RawSize) resourceSection_ = int(i);
  }
  if (resourceSection_ < 0) return "has a resource directory outside its sections";
  const Section& s = sections_[size_t(resourceSection_)];
  const unsigned char* name = bytes_ + sectionTable_ + SectionHeaderSize * size_t(resourceSection_);
  // Only a tree at the very start of a section called .rsrc lets Write drop that section. In any
  // other place the section may hold code or data of the program, so it is kept and the old tree
  // merely falls out of use.
  resourceSectionAlone_ = treeRva == s.VirtualAddress && memcmp(name, ".rsrc\0\0\0", 8) == 0;
  return ReadTree(s.RawOffset + (treeRva - s.VirtualAddress), uint64_t(s.RawOffset) + s.RawSize);
}

// The address where the next section may start. A VirtualSize of zero stands for the raw size.
// With an alignment of 0x1000, a section at 0x3000 of 0x1234 bytes ends at 0x4234, rounded up to
// 0x5000.
uint64_t PeImage::VirtualEnd(const Section& s) const {
  return AlignUp(uint64_t(s.VirtualAddress) + (s.VirtualSize ? s.VirtualSize : s.RawSize), sectionAlignment_);
}

// The range has to lie within the file bytes of one section: an address that exists only in
// memory, or a range running out of its section, gives false and leaves *offset alone.
bool PeImage::FileOffsetOf(uint32_t rva, uint64_t size, uint64_t* offset) const {
  for (const Section& s : sections_) {
    if (s.RawSize == 0 || rva < s.VirtualAddress || rva - s.VirtualAddress > s.RawSize) continue;
    if (size > s.RawSize - (rva - s.VirtualAddress)) return false;
    *offset = s.RawOffset + (rva - s.VirtualAddress);
    return true;
  }
  return false;
}

// Walks exactly three levels, types, names and languages, so a directory that points back to
// itself cannot keep it going. Each leaf becomes one resource whose bytes stay in the mapping.
std::string PeImage::ReadTree(uint64_t treeOffset, uint64_t treeEnd) {
  const std::string damaged = "has a damaged resource tree";
  const auto within = [&](uint64_t offset, uint64_t size) {
    // Offsets count from the start of the tree. The second test runs only once the first has held,
    // so neither subtraction wraps, whatever offset and size the file gives.
    return offset <= treeEnd - treeOffset && size <= treeEnd - treeOffset - offset;
  };
  // The entries of the directory at `offset` (from the tree's start): id and target offset.
  struct Entry {
    PeResourceId id;
    uint32_t target;
  };
  const auto readDirectory = [&](uint64_t offset, std::vector<Entry>* entries) {
    if (!within(offset, ResourceDirectorySize)) return false;
    const unsigned char* d = bytes_ + treeOffset + offset;
    // The header counts named and numbered entries separately; they are read in one run, since the
    // high bit of each entry tells its kind.
    const uint64_t count = uint64_t(Get16(d + 12)) + Get16(d + 14);
    if (!within(offset + ResourceDirectorySize, count * ResourceEntrySize)) return false;
    entries->clear();
    for (uint64_t i = 0; i < count; ++i) {
      const unsigned char* e = d + ResourceDirectorySize + i * ResourceEntrySize;
      const uint32_t name = Get32(e);
      Entry entry{{}, Get32(e + 4)};
      if (name & 0x80000000u) {
        const uint64_t at = name & 0x7FFFFFFFu;
        if (!within(at, 2)) return false;
        // A name is a 16-bit count of characters followed by the characters, with no terminator:
        // "ICON" takes 2 + 8 bytes.
        const uint64_t length = Get16(bytes_ + treeOffset + at);
        if (length == 0 || !within(at + 2, 2 * length)) return false;
        for (uint64_t k = 0; k < length; ++k) entry.id.Text += char16_t(Get16(bytes_ + treeOffset + at + 2 + 2 * k));
      } else {
        if (name > 0xFFFF) return false;
        entry.id.Number = uint16_t(name);
      }
      entries->push_back(std::move(entry));
    }
    return true;
  };
  std::vector<Entry> types, names, languages;
  if (!readDirectory(0, &types)) return damaged;
  for (const Entry& type : types) {
    if (!(type.target & 0x80000000u) || !readDirectory(type.target & 0x7FFFFFFFu, &names)) return damaged;
    for (const Entry& name : names) {
      if (!(name.target & 0x80000000u) || !readDirectory(name.target & 0x7FFFFFFFu, &languages)) return damaged;
      for (const Entry& language : languages) {
        // At this level the high bit must be clear, because the target is a data entry and not
        // another directory.
        if ((language.target & 0x80000000u) || !language.id.IsNumber() || !within(language.target, ResourceDataEntrySize))
          return damaged;
        const unsigned char* data = bytes_ + treeOffset + language.target;
        PeResource resource;
        resource.Type = type.id;
        resource.Name = name.id;
        resource.Language = language.id.Number;
        resource.Size = Get32(data + 4);
        resource.CodePage = Get32(data + 8);
        uint64_t offset = 0;
        // Unlike the offsets within the tree, the data entry holds an address in the image, so the
        // bytes may lie in another section than the tree does.
        if (!FileOffsetOf(Get32(data), resource.Size, &offset))
          return "has a resource " + resource.Type.Display() + "/" + resource.Name.Display() + " outside its sections";
        resource.Memory = bytes_ + offset;
        const unsigned char* memory = resource.Memory;
        const uint64_t size = resource.Size;
        // Captures the pointer and the size, not the resource, which is moved into the list below.
        resource.WriteAt = [memory, size](int fd, uint64_t at) { return WriteAll(fd, memory, size, at); };
        if (resources_.size() >= MaxResources) return damaged;
        resources_.push_back(std::move(resource));
      }
    }
  }
  return "";
}

// Fixes the whole layout first, then builds the tree and the headers in memory, and writes last,
// so refusals over size or room come before fd is touched. fd must allow reading too, since the
// checksum is taken from the finished file.
std::string PeImage::Write(int fd, std::vector<PeResource> resources) const {
  const auto before = [](const PeResource& a, const PeResource& b) {
    if (!(a.Type == b.Type)) return a.Type < b.Type;
    if (!(a.Name == b.Name)) return a.Name < b.Name;
    return a.Language < b.Language;
  };
  // Sorting groups the resources by type and name for the directories below, and brings equal ones
  // side by side, so that comparing neighbours finds each duplicate.
  std::sort(resources.begin(), resources.end(), before);
  for (size_t i = 1; i < resources.size(); ++i)
    if (!before(resources[i - 1], resources[i]))
      return "the resource " + resources[i].Type.Display() + " " + resources[i].Name.Display() + " is given twice";

  // The tree: every directory, then the data entries, then the names, then the bytes.
  struct Directory {
    size_t first, end;  // the resources under it
  };
  std::vector<Directory> typeDirs, nameDirs;
  for (size_t i = 0; i < resources.size(); ++i) {
    if (i == 0 || !(resources[i].Type == resources[i - 1].Type)) typeDirs.push_back({i, i});
    if (i == 0 || !(resources[i].Type == resources[i - 1].Type) || !(resources[i].Name == resources[i - 1].Name))
      nameDirs.push_back({i, i});
    // Moves the end of the open type and name along with each resource. Types 3, 3, 14 give the
    // type ranges 0 to 2 and 2 to 3, the end being excluded.
    typeDirs.back().end = nameDirs.back().end = i + 1;
  }
  const auto directorySize = [](size_t entries) { return ResourceDirectorySize + ResourceEntrySize * entries; };
  uint64_t directoriesSize = directorySize(typeDirs.size());
  for (const Directory& t : typeDirs) {
    size_t count = 0;
    for (const Directory& n : nameDirs) count += n.first >= t.first && n.first < t.end;
    directoriesSize += directorySize(count);
  }
  for (const Directory& n : nameDirs) directoriesSize += directorySize(n.end - n.first);
  const uint64_t dataEntries = directoriesSize;
  // A name is counted once for each directory entry that uses it, without sharing, and writeId
  // must use up exactly this space.
  uint64_t stringsSize = 0;
  for (const Directory& t : typeDirs)
    if (!resources[t.first].Type.IsNumber()) stringsSize += 2 + 2 * resources[t.first].Type.Text.size();
  for (const Directory& n : nameDirs)
    if (!resources[n.first].Name.IsNumber()) stringsSize += 2 + 2 * resources[n.first].Name.Text.size();
  // One data entry per distinct bytes: resources marked as holding the same bytes share the
  // first one's entry, in directory order.
  std::vector<size_t> entryOf(resources.size()), firstOfEntry;
  // The code page is part of the key because it is stored in the data entry that would be shared.
  // A SameBytes of zero means unmarked, and such a resource gets its own entry.
  std::map<std::pair<uint64_t, uint32_t>, size_t> entryOfBytes;
  for (size_t k = 0; k < resources.size(); ++k) {
    const PeResource& r = resources[k];
    const auto known = r.SameBytes ? entryOfBytes.find({r.SameBytes, r.CodePage}) : entryOfBytes.end();
    if (known != entryOfBytes.end() && resources[firstOfEntry[known->second]].Size == r.Size) {
      entryOf[k] = known->second;
      continue;
    }
    entryOf[k] = firstOfEntry.size();
    if (r.SameBytes) entryOfBytes[{r.SameBytes, r.CodePage}] = firstOfEntry.size();
    firstOfEntry.push_back(k);
  }
  const uint64_t strings = dataEntries + ResourceDataEntrySize * firstOfEntry.size();
  std::vector<uint64_t> dataAt;
  // The data starts behind the names. One numbered resource of 5 bytes has three directories of 24
  // bytes and a data entry of 16, so its data lies at 88 and the tree ends at 93, rounded up to
  // 96.
  uint64_t treeSize = AlignUp(strings + stringsSize, DataAlignment);
  for (size_t k : firstOfEntry) {
    dataAt.push_back(treeSize);
    treeSize = AlignUp(treeSize + resources[k].Size, DataAlignment);
  }

  // Where the new section goes: in place of the old tree's section when that is the last one and
  // holds nothing else, else after every section.
  const bool replace = resourceSectionAlone_ && size_t(resourceSection_) + 1 == sections_.size();
  // In both cases the new header goes to index kept: over the old one when replacing, else behind
  // the last.
  const size_t kept = sections_.size() - (replace ? 1 : 0);
  // The old section's bytes go too when they are the file's tail; anything after them (a symbol
  // table, say) stays where it is.
  uint64_t keepEnd = size_, keptRawEnd = sizeOfHeaders_;
  for (size_t i = 0; i < kept; ++i)
    if (sections_[i].RawSize > 0) keptRawEnd = std::max<uint64_t>(keptRawEnd, uint64_t(sections_[i].RawOffset) + sections_[i].RawSize);
  if (replace && sections_.back().RawSize > 0 && uint64_t(sections_.back().RawOffset) + sections_.back().RawSize >= size_ &&
      keptRawEnd <= sections_.back().RawOffset)
    keepEnd = sections_.back().RawOffset;
  uint64_t headersSize = sizeOfHeaders_;
  const uint64_t tableEnd = sectionTable_ + SectionHeaderSize * (kept + 1);
  // With no section kept, the highest possible value leaves the address out of the test for room.
  uint64_t firstRaw = keepEnd, firstVirtual = UINT64_MAX;
  for (size_t i = 0; i < kept; ++i) {
    if (sections_[i].RawSize > 0) firstRaw = std::min<uint64_t>(firstRaw, sections_[i].RawOffset);
    firstVirtual = std::min<uint64_t>(firstVirtual, sections_[i].VirtualAddress);
  }
  // A new section header may take only bytes that nothing uses: zeros up to the first section.
  if (!replace) {
    // The headers may grow into padding: a table ending at 0x418 with a file alignment of 0x200
    // needs 0x600 bytes, which must still end before the first section in the file and in memory.
    if (tableEnd > headersSize) headersSize = AlignUp(tableEnd, fileAlignment_);
    const bool blank = tableEnd <= size_ && std::all_of(bytes_ + tableEnd - SectionHeaderSize, bytes_ + tableEnd,
                                                        [](unsigned char c) { return c == 0; });
    if (headersSize > firstRaw || headersSize > firstVirtual || !blank)
      return path_ + " has no room in its headers for another section";
  }
  uint64_t virtualEnd = AlignUp(headersSize, sectionAlignment_);
  uint64_t initializedData = Get32(bytes_ + optional_ + 8);
  for (size_t i = 0; i < kept; ++i) {
    const Section& s = sections_[i];
    virtualEnd = std::max(virtualEnd, VirtualEnd(s));
  }
  // Takes the replaced section out of the total that the new one is added to below, stopping at
  // zero should the header's total be too small.
  if (replace && (sections_.back().Characteristics & ScnInitializedData))
    initializedData -= std::min<uint64_t>(initializedData, sections_.back().RawSize);
  // The section starts on a page of the file, so that a loader maps the payload from the file
  // instead of reading it into the process's own memory (Wine does so for an unaligned section).
  uint64_t rawOffset = AlignUp(keepEnd, std::max<uint64_t>(fileAlignment_, PageSize));
  // A loader maps a file of an alignment below the page size as it stands: the section lies in the
  // file where its address says.
  if (sectionAlignment_ < PageSize) rawOffset = virtualEnd = std::max(AlignUp(keepEnd, fileAlignment_), virtualEnd);
  const uint64_t rawSize = AlignUp(treeSize, fileAlignment_);
  const uint64_t imageSize = AlignUp(virtualEnd + treeSize, sectionAlignment_);
  const uint64_t MiB = 1 << 20;
  if (!is64_ && imageSize > MaxImage32)
    return Format("the packed installer would take %llu MiB of address space; a 32-bit installer may take at most "
                  "%llu MiB, since it is mapped whole into the 2 GiB of a 32-bit process",
                  (unsigned long long)((imageSize + MiB - 1) / MiB), (unsigned long long)(MaxImage32 / MiB));
  // Addresses and file offsets are 32-bit fields. Past this test the casts of sizes and positions
  // below lose nothing.
  if (imageSize > UINT32_MAX || rawOffset + rawSize > UINT32_MAX)
    return Format("the packed installer would take %llu MiB; an executable can hold at most 4 GiB",
                  (unsigned long long)((std::max(imageSize, rawOffset + rawSize) + MiB - 1) / MiB));

  // Holds the directories, data entries and names but none of the resource bytes, which WriteAt
  // puts straight into the file; a large payload therefore needs no second copy here.
  std::string tree(strings + stringsSize, '\0');
  // Directories are handed out in the order root, then each type followed by its names, and
  // together fill the space counted in directoriesSize.
  uint64_t nextDirectory = directorySize(typeDirs.size()), nextString = strings;
  const auto writeId = [&](uint64_t entry, const PeResourceId& id) {
    if (id.IsNumber()) return Set32(tree, entry, id.Number);
    Set32(tree, entry, uint32_t(nextString) | 0x80000000u);
    Set16(tree, nextString, uint16_t(id.Text.size()));
    for (size_t k = 0; k < id.Text.size(); ++k) Set16(tree, nextString + 2 + 2 * k, id.Text[k]);
    nextString += 2 + 2 * id.Text.size();
  };
  // Fills in just the two counts. A reader takes the first entries as the named ones, which holds
  // because the ids come in sorted order.
  const auto writeDirectoryHeader = [&](uint64_t at, const std::vector<const PeResourceId*>& ids) {
    size_t named = 0;
    for (const PeResourceId* id : ids) named += !id->IsNumber();
    Set16(tree, at + 12, uint16_t(named));
    Set16(tree, at + 14, uint16_t(ids.size() - named));
  };
  std::vector<const PeResourceId*> ids;
  for (const Directory& t : typeDirs) ids.push_back(&resources[t.first].Type);
  if (ids.size() > 0xFFFF) return "too many resource types";
  writeDirectoryHeader(0, ids);
  size_t nameIndex = 0;
  for (size_t ti = 0; ti < typeDirs.size(); ++ti) {
    const Directory& t = typeDirs[ti];
    const uint64_t typeDir = nextDirectory;
    writeId(ResourceDirectorySize + ResourceEntrySize * ti, resources[t.first].Type);
    Set32(tree, ResourceDirectorySize + ResourceEntrySize * ti + 4, uint32_t(typeDir) | 0x80000000u);
    ids.clear();
    // nameIndex runs on across the types and is not reset; firstName marks where this type's names
    // begin.
    const size_t firstName = nameIndex;
    while (nameIndex < nameDirs.size() && nameDirs[nameIndex].first < t.end) ids.push_back(&resources[nameDirs[nameIndex++].first].Name);
    if (ids.size() > 0xFFFF) return "too many resources of type " + resources[t.first].Type.Display();
    writeDirectoryHeader(typeDir, ids);
    nextDirectory += directorySize(ids.size());
    for (size_t ni = firstName; ni < nameIndex; ++ni) {
      const Directory& n = nameDirs[ni];
      const uint64_t entry = typeDir + ResourceDirectorySize + ResourceEntrySize * (ni - firstName);
      writeId(entry, resources[n.first].Name);
      Set32(tree, entry + 4, uint32_t(nextDirectory) | 0x80000000u);
      ids.clear();
      std::vector<PeResourceId> languages;
      // The list is completed before pointers into it are taken in the next loop, since growing it
      // could move its elements.
      for (size_t k = n.first; k < n.end; ++k) languages.push_back(PeResourceId::Of(resources[k].Language));
      for (const PeResourceId& l : languages) ids.push_back(&l);
      writeDirectoryHeader(nextDirectory, ids);
      for (size_t k = n.first; k < n.end; ++k) {
        const uint64_t languageEntry = nextDirectory + ResourceDirectorySize + ResourceEntrySize * (k - n.first);
        // Resources that share bytes lead to the same data entry and write it again with equal
        // values.
        const uint64_t dataEntry = dataEntries + ResourceDataEntrySize * entryOf[k];
        Set32(tree, languageEntry, resources[k].Language);
        Set32(tree, languageEntry + 4, uint32_t(dataEntry));
        // The one field of the tree that is an address in the image: the section's address plus
        // the place within the tree. It is why virtualEnd has to be final before the tree is
        // built.
        Set32(tree, dataEntry, uint32_t(virtualEnd + dataAt[entryOf[k]]));
        Set32(tree, dataEntry + 4, uint32_t(resources[k].Size));
        Set32(tree, dataEntry + 8, resources[k].CodePage);
      }
      nextDirectory += directorySize(n.end - n.first);
    }
  }

  // The headers: one more section (or the last one replaced), the sizes, the resource directory.
  std::string headers(reinterpret_cast<const char*>(bytes_), size_t(std::min<uint64_t>(headersSize, size_)));
  headers.resize(size_t(headersSize), '\0');
  const uint64_t pe = optional_ - 24, directories = optional_ + (is64_ ? 112 : 96);
  Set16(headers, pe + 6, uint16_t(kept + 1));
  const uint64_t header = sectionTable_ + SectionHeaderSize * kept;
  // Clears the fields not set below, which in a replaced header would keep their old values.
  std::fill(headers.begin() + long(header), headers.begin() + long(header + SectionHeaderSize), '\0');
  memcpy(&headers[header], ".rsrc", 5);
  // The size in memory is the tree's own, while the raw size is padded to the file alignment.
  Set32(headers, header + 8, uint32_t(treeSize));
  Set32(headers, header + 12, uint32_t(virtualEnd));
  Set32(headers, header + 16, uint32_t(rawSize));
  Set32(headers, header + 20, uint32_t(rawOffset));
  Set32(headers, header + 36, ScnInitializedData | ScnMemRead);
  Set32(headers, optional_ + 8, uint32_t(std::min<uint64_t>(initializedData + rawSize, UINT32_MAX)));
  Set32(headers, optional_ + 56, uint32_t(imageSize));
  Set32(headers, optional_ + 60, uint32_t(headersSize));
  // CheckSum expects zero here; the sum is put in once everything else is written.
  Set32(headers, optional_ + 64, 0);
  Set32(headers, directories + 2 * 8, uint32_t(virtualEnd));
  Set32(headers, directories + 2 * 8 + 4, uint32_t(treeSize));

  const uint64_t fileSize = rawOffset + rawSize;
  // The order matters: the base program goes first with its old headers, and the new headers then
  // overwrite them.
  std::string fault = WriteAll(fd, bytes_, keepEnd, 0);
  if (fault.empty()) fault = WriteAll(fd, headers.data(), headers.size(), 0);
  if (fault.empty()) fault = WriteAll(fd, tree.data(), tree.size(), rawOffset);
  // Runs over the data entries, not the resources, so shared bytes are written once, by the first
  // resource that has them.
  for (size_t e = 0; e < firstOfEntry.size() && fault.empty(); ++e)
    fault = resources[firstOfEntry[e]].WriteAt(fd, rawOffset + dataAt[e]);
  // Brings the file to its full aligned length, which the last write may not have reached, and
  // cuts off anything longer that fd held before. The checksum covers this padding, so it has to
  // come afterwards.
  if (fault.empty() && ftruncate(fd, off_t(fileSize)) != 0) fault = strerror(errno);
  uint32_t sum = 0;
  if (fault.empty()) fault = CheckSum(fd, fileSize, &sum);
  if (fault.empty()) {
    std::string field(4, '\0');
    Set32(field, 0, sum);
    fault = WriteAll(fd, field.data(), 4, optional_ + 64);
  }
  return fault;
}
