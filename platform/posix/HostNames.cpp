#include "platform/posix/HostNames.h"

#include <array>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

// Lower case of the letters the code page can hold: ASCII, the Latin-1 supplement, and the pairs
// of Latin Extended-A that sit in its upper half.
char16_t LowerOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
  switch (c) {
    case 0x152: return 0x153;  // Œ
    case 0x160: return 0x161;  // Š
    case 0x17D: return 0x17E;  // Ž
    case 0x178: return 0xFF;   // Ÿ
    default: return c;
  }
}

struct Tables {
  std::array<std::string, 256> utf8;                // host form of each byte
  std::unordered_map<char16_t, char> byteOf;        // the code page's byte of a character
  std::array<char, 256> folded;

  Tables() {
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t wide = WideFromAnsi(std::string(1, char(byte)))[0];
      AppendUtf8(utf8[size_t(byte)], wide);
      byteOf.emplace(wide, char(byte));
    }
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t lower = LowerOf(WideFromAnsi(std::string(1, char(byte)))[0]);
      const auto it = byteOf.find(lower);
      folded[size_t(byte)] = it != byteOf.end() ? it->second : char(byte);
    }
  }
};

const Tables& TablesOf() {
  static const Tables tables;
  return tables;
}

bool Ascii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Decodes one UTF-8 character at i; strict, so that an overlong form or a surrogate never passes
// for another character. Returns the count of bytes taken and sets c, or 0 for a broken sequence.
size_t DecodeUtf8(const std::string& text, size_t i, char32_t& c) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t extra;
  char32_t min;
  if (lead < 0x80) return c = lead, 1;
  if (lead >= 0xC2 && lead <= 0xDF) extra = 1, c = lead & 0x1F, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, c = lead & 0x0F, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, c = lead & 0x07, min = 0x10000;
  else return 0;
  if (i + extra >= text.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return extra + 1;
}

}  // namespace

std::string HostNameOf(const std::string& name) {
  if (Ascii(name)) return name;
  const Tables& tables = TablesOf();
  std::string host;
  host.reserve(name.size() * 2);
  for (char c : name) host += tables.utf8[static_cast<unsigned char>(c)];
  return host;
}

bool NameFromHost(const std::string& host, std::string& name) {
  if (Ascii(host)) {
    name = host;
    return true;
  }
  const Tables& tables = TablesOf();
  name.clear();
  bool whole = true;
  for (size_t i = 0; i < host.size();) {
    char32_t c = 0;
    const size_t taken = DecodeUtf8(host, i, c);
    const auto it = taken && c <= 0xFFFF ? tables.byteOf.find(char16_t(c)) : tables.byteOf.end();
    if (it == tables.byteOf.end()) {
      name += '?';
      whole = false;
    } else {
      name += it->second;
    }
    i += taken ? taken : 1;
  }
  return whole;
}

std::string FoldedName(const std::string& name) {
  const Tables& tables = TablesOf();
  std::string folded = name;
  for (char& c : folded) c = tables.folded[static_cast<unsigned char>(c)];
  return folded;
}

}  // namespace platform
