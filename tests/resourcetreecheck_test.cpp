// The walk of a loaded image's resource tree before the program trusts the system's look-up with
// it: a sound tree passes, and every kind of structural damage (loops, shared branches, offsets
// and sizes outside the section or the file) is refused without reading outside the image.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ResourceTreeCheck.h"

namespace {

void Set16(std::string& s, size_t at, uint16_t v) { s[at] = char(v & 0xFF), s[at + 1] = char(v >> 8); }
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

constexpr uint32_t Dir = 0x80000000u;
constexpr size_t Optional = 0x40 + 24, Directories = Optional + 112, SectionTable = Optional + 240;
constexpr size_t Tree = 0x1000;      // the tree's section, at this address in the image
constexpr uint64_t FileSize = 0x1400;  // the headers' 0x400 bytes, then the section's 0x1000

// A PE32+ image as the loader maps it: one section holding a tree of two types, an icon with a
// number and an item with a name, each of one language.
std::string SoundImage() {
  std::string image(0x2000, '\0');
  image[0] = 'M', image[1] = 'Z';
  Set32(image, 0x3C, 0x40);
  Set32(image, 0x40, 0x00004550);
  Set16(image, 0x44 + 2, 1);    // sections
  Set16(image, 0x44 + 16, 240);  // optional header size
  Set16(image, Optional, 0x20B);
  Set32(image, Optional + 56, 0x2000);
  Set32(image, Directories - 4, 16);
  Set32(image, Directories + 16, Tree);
  Set32(image, Directories + 20, 0xA6);
  Set32(image, SectionTable + 8, 0x1000);
  Set32(image, SectionTable + 12, Tree);
  Set32(image, SectionTable + 16, 0x1000);
  Set32(image, SectionTable + 20, 0x400);
  const auto directory = [&](size_t at, uint16_t named, uint16_t numbered) {
    Set16(image, Tree + at + 12, named);
    Set16(image, Tree + at + 14, numbered);
  };
  const auto entry = [&](size_t at, uint32_t name, uint32_t target) {
    Set32(image, Tree + at, name);
    Set32(image, Tree + at + 4, target);
  };
  directory(0x00, 0, 2);
  entry(0x10, 3, Dir | 0x20);
  entry(0x18, 10, Dir | 0x38);
  directory(0x20, 0, 1);
  entry(0x30, 1, Dir | 0x50);
  directory(0x38, 1, 0);
  entry(0x48, Dir | 0xA0, Dir | 0x68);
  directory(0x50, 0, 1);
  entry(0x60, 1045, 0x80);
  directory(0x68, 0, 1);
  entry(0x78, 1045, 0x90);
  Set32(image, Tree + 0x80, Tree + 0x100);  // the icon's bytes
  Set32(image, Tree + 0x84, 0x20);
  Set32(image, Tree + 0x90, Tree + 0x120);  // the item's bytes
  Set32(image, Tree + 0x94, 0x10);
  Set16(image, Tree + 0xA0, 2);
  Set16(image, Tree + 0xA2, 'A');
  Set16(image, Tree + 0xA4, 'B');
  return image;
}

bool Sound(const std::string& image, uint64_t fileSize = FileSize) {
  return ResourceTreeSound(reinterpret_cast<const unsigned char*>(image.data()), image.size(), fileSize);
}

}  // namespace

TEST(ResourceTreeCheck, ASoundTreeAndAnImageWithoutOnePass) {
  EXPECT_TRUE(Sound(SoundImage()));
  EXPECT_TRUE(Sound(SoundImage(), 0)) << "the file's size unknown";
  std::string none = SoundImage();
  Set32(none, Directories + 16, 0);
  EXPECT_TRUE(Sound(none));
  // An item of no bytes at the very end of the section's file part is still inside it.
  std::string edge = SoundImage();
  Set32(edge, Tree + 0x90, Tree + 0x1000);
  Set32(edge, Tree + 0x94, 0);
  EXPECT_TRUE(Sound(edge));
  // Two names sharing one data entry are how the packer stores identical items once.
  std::string shared = SoundImage();
  Set32(shared, Tree + 0x7C, 0x80);
  EXPECT_TRUE(Sound(shared));
}

TEST(ResourceTreeCheck, EveryKindOfStructuralDamageIsRefused) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint64_t fileSize = FileSize;
  } cases[] = {
      {"a loop back to the root in the icon branch", [](std::string& s) { Set32(s, Tree + 0x34, Dir | 0x00); }},
      {"the icon's name directory holding itself", [](std::string& s) { Set32(s, Tree + 0x34, Dir | 0x20); }},
      {"a language entry leading to a directory", [](std::string& s) { Set32(s, Tree + 0x64, Dir | 0x68); }},
      {"a type entry leading to data", [](std::string& s) { Set32(s, Tree + 0x14, 0x80); }},
      {"two types sharing one name directory", [](std::string& s) { Set32(s, Tree + 0x1C, Dir | 0x20); }},
      {"a directory outside the section", [](std::string& s) { Set32(s, Tree + 0x14, Dir | 0x7FFF0000); }},
      {"a directory at the section's last bytes", [](std::string& s) { Set32(s, Tree + 0x14, Dir | 0xFF8); }},
      {"entries running past the section", [](std::string& s) { Set16(s, Tree + 0x0E, 0xFFFF); }},
      {"a directory whose entries run over the next ones", [](std::string& s) { Set16(s, Tree + 0x2E, 0x1F0); }},
      {"a name outside the section", [](std::string& s) { Set32(s, Tree + 0x48, Dir | 0x7FFFFFFF); }},
      {"a name running past the section", [](std::string& s) { Set16(s, Tree + 0xA0, 0xFFFF); }},
      {"a data entry past the section", [](std::string& s) { Set32(s, Tree + 0x7C, 0xFFC); }},
      {"an item's bytes past the section", [](std::string& s) { Set32(s, Tree + 0x94, 0x1000); }},
      {"an item's address past the image", [](std::string& s) { Set32(s, Tree + 0x90, 0xFFFFFFF0); }},
      {"an item in the headers", [](std::string& s) { Set32(s, Tree + 0x90, 0x100); }},
      {"a tree outside every section", [](std::string& s) { Set32(s, Directories + 16, 0x1F000); }},
      {"a section past the image", [](std::string& s) { Set32(s, SectionTable + 8, 0x10000), Set32(s, SectionTable + 16, 0x10000); }},
      {"a section past the end of the file", [](std::string&) {}, 0x1000},
      {"no PE header", [](std::string& s) { Set32(s, 0x3C, 0x7FFFFFF0); }},
      {"a section table past the image", [](std::string& s) { Set16(s, 0x44 + 2, 0xFFFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = SoundImage();
    c.damage(image);
    EXPECT_FALSE(Sound(image, c.fileSize));
  }
}

TEST(ResourceTreeCheck, OnlyTheBytesTheFileHoldsCount) {
  // The section holds 0x1000 bytes in memory but only 0x200 come from the file.
  std::string image = SoundImage();
  Set32(image, SectionTable + 16, 0x200);
  EXPECT_TRUE(Sound(image));
  Set32(image, Tree + 0x90, Tree + 0x1F8);
  EXPECT_FALSE(Sound(image)) << "the item's bytes run into memory the file does not hold";
}
