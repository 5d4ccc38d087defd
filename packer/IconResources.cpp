/*
 * Builds icon resources from a file held in memory, choosing the path by its first bytes: an icon
 * header leads to copying each image out as it stands, anything else has to pass as a bitmap and
 * is rebuilt as a single icon image. Group grows by appending, so the header, the count and the
 * entries must be put in exactly that order. Each refusal returns a fresh empty result, so a
 * half-built group does not reach the caller.
 */
#include "packer/IconResources.h"

namespace {

uint16_t Get16(std::string_view s, size_t at) {
  return uint16_t(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
uint32_t Get32(std::string_view s, size_t at) { return uint32_t(Get16(s, at)) | uint32_t(Get16(s, at + 2)) << 16; }
void Put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void Put32(std::string& s, uint32_t v) { Put16(s, uint16_t(v & 0xFFFF)), Put16(s, uint16_t(v >> 16)); }
// Overwrites four bytes that must already be there, where Put32 appends.
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// One entry of the group directory: the image's size and colours as the icon file gives them.
void AddEntry(std::string& group, uint8_t width, uint8_t height, uint8_t colours, uint16_t planes, uint16_t bits,
              uint32_t bytes, uint16_t id) {
  group += char(width), group += char(height), group += char(colours), group += '\0';
  Put16(group, planes), Put16(group, bits), Put32(group, bytes), Put16(group, id);
}

}  // namespace

IconResources IconResources::Read(std::string_view file, std::string* fault) {
  IconResources icon;
  Put16(icon.Group, 0), Put16(icon.Group, 1);
  if (file.size() >= 6 && Get16(file, 0) == 0 && Get16(file, 2) == 1) {
    const uint16_t count = Get16(file, 4);
    if (count == 0 || file.size() < 6 + 16 * size_t(count)) return *fault = "is a damaged icon file", IconResources{};
    Put16(icon.Group, count);
    for (uint16_t i = 0; i < count; ++i) {
      const size_t e = 6 + 16 * size_t(i);
      const uint32_t bytes = Get32(file, e + 8), offset = Get32(file, e + 12);
      // Subtracting avoids the 32-bit wrap that offset + bytes could have.
      if (offset > file.size() || bytes > file.size() - offset) return *fault = "is a damaged icon file", IconResources{};
      icon.Images.emplace_back(file.substr(offset, bytes));
      // The first twelve bytes of an entry match the icon file's; the file's four-byte offset
      // gives way to a two-byte id. Id i + 1 belongs to Images[i].
      AddEntry(icon.Group, uint8_t(file[e]), uint8_t(file[e + 1]), uint8_t(file[e + 2]), Get16(file, e + 4),
               Get16(file, e + 6), bytes, uint16_t(i + 1));
    }
    return icon;
  }
  // A bitmap: its header and palette with the height doubled for the mask, its pixels, and an
  // all-zero mask, which leaves every pixel opaque.
  if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') return *fault = "is neither an icon file nor a bitmap", IconResources{};
  const uint32_t pixels = Get32(file, 10), headerSize = Get32(file, 14);
  const int32_t width = int32_t(Get32(file, 18)), height = int32_t(Get32(file, 22));
  const uint16_t bits = Get16(file, 28);
  const uint32_t compression = Get32(file, 30), used = Get32(file, 46);
  if (headerSize < 40 || width <= 0 || width > 256 || height <= 0 || height > 256 || compression != 0 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    return *fault = "is a bitmap of a kind an icon cannot take (up to 256 x 256, bottom-up, uncompressed)", IconResources{};
  // A count of zero means the full palette, so 8 bits give 256 colours; above 8 bits no palette is
  // copied.
  const uint64_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
  const uint64_t paletteEnd = 14 + uint64_t(headerSize) + 4 * colours;
  // Rows are padded to four bytes: 17 pixels of 24 bits are 408 bits, so 52 bytes, and their mask
  // row takes 4.
  const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4, maskRow = (uint64_t(width) + 31) / 32 * 4;
  if (colours > 256 || paletteEnd > pixels || pixels > file.size() || rowBytes * uint64_t(height) > file.size() - pixels)
    return *fault = "is a damaged bitmap", IconResources{};
  std::string image(file.substr(14, 40));
  Set32(image, 0, 40);
  Set32(image, 8, uint32_t(2 * height));
  Set32(image, 20, uint32_t((rowBytes + maskRow) * uint64_t(height)));
  // Skips the header by its own size, since a longer one was cut to 40 bytes above.
  image += file.substr(14 + headerSize, size_t(4 * colours));
  image += file.substr(pixels, size_t(rowBytes * uint64_t(height)));
  image.append(size_t(maskRow * uint64_t(height)), '\0');
  Put16(icon.Group, 1);
  // A width or height of 256 does not fit the byte and becomes 0, which an icon directory reads as
  // 256.
  AddEntry(icon.Group, uint8_t(width & 0xFF), uint8_t(height & 0xFF), uint8_t(colours & 0xFF), 1, bits,
           uint32_t(image.size()), 1);
  icon.Images.push_back(std::move(image));
  return icon;
}
