/*
 * Turns the colours, charsets, text and picture resources that layouts name into values that can
 * be drawn. Names are looked up in constant tables, and text passes through UTF-16 on its way
 * between a charset's code page and UTF-8. Pictures start at a resource whose leading bytes select
 * the JPEG or the bitmap decoder; the bitmap decoder writes RGBA pixels, top row first. Malformed
 * pictures raise EInvalidGraphic, while unknown names and unconvertible text are reported by a
 * false result.
 */
#include "platform/vcl/Graphics.h"

#include <cstdlib>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Resources.h"
#include "platform/Utf8.h"
#include "platform/vcl/Jpeg.h"

namespace {

// The classic desktop scheme, by system colour index.
constexpr TRgb kSystemColors[] = {
    {212, 208, 200},  // scroll bar
    {58, 110, 165},   // desktop
    {10, 36, 106},    // active caption
    {128, 128, 128},  // inactive caption
    {212, 208, 200},  // menu
    {255, 255, 255},  // window
    {0, 0, 0},        // window frame
    {0, 0, 0},        // menu text
    {0, 0, 0},        // window text
    {255, 255, 255},  // caption text
    {212, 208, 200},  // active border
    {212, 208, 200},  // inactive border
    {128, 128, 128},  // application work space
    {10, 36, 106},    // highlight
    {255, 255, 255},  // highlight text
    {212, 208, 200},  // button face
    {128, 128, 128},  // button shadow
    {128, 128, 128},  // grey text
    {0, 0, 0},        // button text
    {212, 208, 200},  // inactive caption text
    {255, 255, 255},  // button highlight
    {64, 64, 64},     // 3D dark shadow
    {212, 208, 200},  // 3D light
    {0, 0, 0},        // tool-tip text
    {255, 255, 225},  // tool-tip background
};

template <typename T>
struct Named {
  const char* name;
  T value;
};

// Looked through in order: the tables are short and read only while a layout is loaded.
template <typename T, size_t N>
bool FindNamed(const Named<T> (&table)[N], const std::string& name, T& value) {
  // The comparison is exact, so case matters. On a miss the value keeps what the caller put there,
  // which lets a default survive.
  for (const Named<T>& entry : table)
    if (name == entry.name) {
      value = entry.value;
      return true;
    }
  return false;
}

constexpr Named<TColor> kColorNames[] = {
      {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
      {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
      {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
      {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
      {"clSkyBlue", clSkyBlue}, {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
      {"clActiveCaption", clActiveCaption}, {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu},
      {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText},
      {"clWindowText", clWindowText}, {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder},
      {"clInactiveBorder", clInactiveBorder}, {"clAppWorkSpace", clAppWorkSpace}, {"clHighlight", clHighlight},
      {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
      {"clGrayText", clGrayText}, {"clBtnText", clBtnText}, {"clInactiveCaptionText", clInactiveCaptionText},
      {"clBtnHighlight", clBtnHighlight}, {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight},
      {"clInfoText", clInfoText}, {"clInfoBk", clInfoBk},
};

// Windows-1250, bytes 0x80..0xFF; its unassigned bytes stand for the control characters of the
// same number, as the system code page does, so every byte string survives a round trip.
constexpr char16_t kCentralEuropean[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Bytes below 0x80 stand for themselves and the rest index the table from 0x80: byte 0xB9 reads
// entry 0x39 and gives U+0105. Each byte gives exactly one UTF-16 unit.
std::u16string WideFromText(const std::string& text, int charset) {
  if (CodePageOfCharset(charset) != 1250) return platform::WideFromAnsi(text);
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    wide[i] = byte < 0x80 ? char16_t(byte) : kCentralEuropean[byte - 0x80];
  }
  return wide;
}

// The reverse of WideFromText. With code page 1250, a false result leaves the text resized and
// only partly filled, so it must not be used then.
bool TextFromWide(const std::u16string& wide, int charset, std::string& text) {
  if (CodePageOfCharset(charset) != 1250) return platform::AnsiFromWide(wide, text);
  text.assign(wide.size(), '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    int byte = wide[i] < 0x80 ? int(wide[i]) : -1;
    // Runs only for characters outside ASCII and stops at the first match: U+0105 is found at
    // entry 57, which gives byte 0x80 + 57 = 0xB9.
    for (int b = 0; byte < 0 && b < 128; ++b)
      if (kCentralEuropean[b] == wide[i]) byte = 0x80 + b;
    if (byte < 0) return false;
    text[i] = char(byte);
  }
  return true;
}

// UTF-8 of the basic multilingual plane only: both code pages live there.
bool WideFromUtf8(const std::string& utf8, std::u16string& wide) {
  wide.clear();
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra;
    char32_t c;
    // The lead byte tells how many continuation bytes follow and holds the top bits. For C4 85,
    // extra is 1 and c starts as 4; the loop below then makes 4 << 6 | 5 = 0x105. Stray
    // continuation bytes and four-byte leads end in the last branch.
    if (lead < 0x80) extra = 0, c = lead;
    else if ((lead & 0xE0) == 0xC0) extra = 1, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) extra = 2, c = lead & 0x0F;
    else return false;
    // The last continuation byte must lie inside the string, or the loop below would read past its
    // end.
    if (i + extra >= utf8.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for zero, and surrogates, so each accepted character
    // has a single spelling and fits one char16_t.
    if ((extra == 1 && c < 0x80) || (extra == 2 && c < 0x800) || (c >= 0xD800 && c < 0xE000)) return false;
    wide += char16_t(c);
    i += size_t(extra) + 1;
  }
  return true;
}

// Assembles little-endian fields byte by byte, so neither the alignment of the data nor the host's
// byte order matters.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// With the top bit set, the low byte is an index into the system colours: 0x80000005 gives the
// window colour, 255, 255, 255. An index past the table gives a default TRgb. Otherwise red is the
// lowest byte, then green, then blue.
TRgb ColorToRGB(TColor color) {
  const auto value = static_cast<uint32_t>(color);
  if (value & 0x80000000u) {
    const uint32_t index = value & 0xFF;
    return index < sizeof kSystemColors / sizeof kSystemColors[0] ? kSystemColors[index] : TRgb{};
  }
  return TRgb{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)};
}

bool IdentToColor(const std::string& name, TColor& color) { return FindNamed(kColorNames, name, color); }

bool IdentToCharset(const std::string& name, int& charset) {
  static constexpr Named<int> kCharsets[] = {
      {"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET}};
  return FindNamed(kCharsets, name, charset);
}

// Every charset except EASTEUROPE_CHARSET counts as 1252, unknown numbers included.
uint32_t CodePageOfCharset(int charset) { return charset == EASTEUROPE_CHARSET ? 1250 : 1252; }

std::string Utf8FromText(const std::string& text, int charset) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : WideFromText(text, charset)) platform::AppendUtf8(out, c);
  return out;
}

// Malformed UTF-8 stops before the second conversion, so text is then left untouched.
bool TextFromUtf8(const std::string& utf8, int charset, std::string& text) {
  std::u16string wide;
  return WideFromUtf8(utf8, wide) && TextFromWide(wide, charset, text);
}

void TBitmap::LoadFromMemory(const uint8_t* data, size_t size) {
  const auto bad = [](const char* why) { return EInvalidGraphic(Format("Bitmap image is not valid: %s", why)); };
  // The size test comes first because the header fields below are read at fixed offsets within
  // these 54 bytes.
  if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M') throw bad("no bitmap header");
  const uint32_t bitsOffset = Read32(data + 10);
  const uint32_t headerSize = Read32(data + 14);
  if (headerSize < 40 || 14 + uint64_t(headerSize) > size) throw bad("short header");
  const int32_t width = int32_t(Read32(data + 18));
  const int32_t rawHeight = int32_t(Read32(data + 22));
  const uint16_t bits = Read16(data + 28);
  const uint32_t compression = Read32(data + 30);
  uint32_t colours = Read32(data + 46);
  if (compression != 0) throw bad("compressed");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) throw bad("unsupported depth");
  // INT32_MIN is excluded before std::abs, since its negation does not fit. The 16384 limit keeps
  // the pixel buffer at 1 GiB or less.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 16384 || std::abs(rawHeight) > 16384)
    throw bad("bad size");
  const bool topDown = rawHeight < 0;
  const int height = topDown ? -rawHeight : rawHeight;
  // A count of zero means a full palette: 16 entries at 4 bits.
  if (bits <= 8 && colours == 0) colours = 1u << bits;
  if (bits <= 8 && colours > (1u << bits)) throw bad("bad palette");
  const uint64_t paletteStart = 14 + uint64_t(headerSize);
  const uint64_t paletteSize = bits <= 8 ? uint64_t(colours) * 4 : 0;
  if (paletteStart + paletteSize > size) throw bad("short palette");
  // Rows are padded to whole four-byte units: 5 pixels at 24 bits are 120 bits, which take 16
  // bytes.
  const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
  // The sums are 64-bit so that a huge offset cannot wrap round and pass. The pixels must also
  // start after the palette.
  if (bitsOffset < paletteStart + paletteSize || uint64_t(bitsOffset) + stride * uint64_t(height) > size)
    throw bad("short pixel data");

  width_ = width;
  height_ = height;
  pixels_.assign(size_t(width) * size_t(height) * 4, 0);
  for (int y = 0; y < height; ++y) {
    // A positive height means the bottom row is stored first: with height 3, output row 0 reads
    // stored row 2.
    const uint8_t* row = data + bitsOffset + stride * uint64_t(topDown ? y : height - 1 - y);
    uint8_t* out = &pixels_[size_t(y) * size_t(width) * 4];
    for (int x = 0; x < width; ++x, out += 4) {
      uint32_t index = 0;
      switch (bits) {
        // The leftmost pixel is the highest bit: x = 10 takes bit 5 of byte 1.
        case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F; break;
        case 8: index = row[x]; break;
        // Stored pixels are blue, green, red; the output is red first.
        case 24: out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3]; break;
        case 32: out[0] = row[x * 4 + 2], out[1] = row[x * 4 + 1], out[2] = row[x * 4]; break;
      }
      if (bits <= 8) {
        // A palette may be shorter than the depth allows: with 10 entries at 4 bits, index 12
        // would read beyond it.
        if (index >= colours) throw bad("colour index outside the palette");
        const uint8_t* entry = data + paletteStart + index * 4;
        out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
      }
      // Every pixel starts opaque; the fourth byte of a 32-bit pixel is ignored.
      out[3] = 255;
    }
  }
}

// The bottom-left pixel sets the transparent colour. All pixels of exactly that colour lose their
// alpha, including those enclosed by the drawing, and their colour bytes stay.
void TBitmap::MakeCornerTransparent() {
  if (Empty()) return;
  const uint8_t* corner = &pixels_[size_t(height_ - 1) * size_t(width_) * 4];
  const uint8_t r = corner[0], g = corner[1], b = corner[2];
  for (size_t i = 0; i < pixels_.size(); i += 4)
    if (pixels_[i] == r && pixels_[i + 1] == g && pixels_[i + 2] == b) pixels_[i + 3] = 0;
}

// cornerTransparent affects bitmaps only. The new graphic is built aside and the members change
// last, so a failed load keeps the previous picture and its name.
void TPicture::LoadFromResource(const std::string& name, bool cornerTransparent) {
  TResourceStream stream(HInstance(), name, RT_RCDATA);
  const uint8_t* data = stream.Memory();
  const size_t size = size_t(stream.Size());
  std::shared_ptr<TGraphic> graphic;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    auto jpeg = std::make_shared<TJPEGImage>();
    jpeg->LoadFromMemory(data, size);
    graphic = jpeg;
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    auto bitmap = std::make_shared<TBitmap>();
    bitmap->LoadFromMemory(data, size);
    if (cornerTransparent) bitmap->MakeCornerTransparent();
    graphic = bitmap;
  } else {
    throw EInvalidGraphic(Format("Unknown picture file format in resource %s", name.c_str()));
  }
  graphic_ = std::move(graphic);
  resourceName_ = name;
}

// The graphic and its resource name go together, so the name never outlives the picture it
// describes.
void TPicture::Clear() {
  graphic_.reset();
  resourceName_.clear();
}
