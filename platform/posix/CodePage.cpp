/*
 * Converts between Windows-1252 bytes and UTF-16, one unit for one byte, so lengths never change.
 * WideOf and ByteOf hold the mapping for both directions. The two Windows-style functions add
 * argument checks, size queries and error codes around them, while the platform functions convert
 * whole strings.
 */
#include "platform/CodePage.h"

#include <cstring>

#include "platform/Files.h"

namespace {

// Bytes 0x80..0x9F; the rest of the code page is the same number in UTF-16.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool KnownCodePage(uint32_t codePage) { return codePage == CP_ACP || codePage == CP_1252; }

char16_t WideOf(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte); }

// The byte for a UTF-16 unit, or -1 when the code page lacks it.
int ByteOf(char16_t unit) {
  // Units 0x80 to 0x9F must go through the table: 0x0081 is found there and gives byte 0x81, but
  // 0x0080 is not and gives -1.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return int(unit);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == unit) return 0x80 + i;
  return -1;
}

// 0 can mean failure alone, because an empty input is refused and every success counts at least
// one unit.
int Fail(uint32_t code) {
  SetLastError(code);
  return 0;
}

}  // namespace

uint32_t GetACP() { return CP_1252; }

int MultiByteToWideChar(uint32_t codePage, uint32_t, const char* text, int length, char16_t* out, int outSize) {
  if (!KnownCodePage(codePage) || !text || length < -1 || length == 0 || outSize < 0 || (outSize > 0 && !out))
    return Fail(ERROR_INVALID_PARAMETER);
  // A length of -1 means zero-terminated text, and the terminator is converted and counted too:
  // "abc" gives 4.
  const size_t count = length == -1 ? strlen(text) + 1 : size_t(length);
  if (outSize == 0) return int(count);
  if (count > size_t(outSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < count; ++i) out[i] = WideOf(static_cast<unsigned char>(text[i]));
  return int(count);
}

int WideCharToMultiByte(uint32_t codePage, uint32_t, const char16_t* text, int length, char* out, int outSize,
                        const char* defaultChar, bool* usedDefaultChar) {
  if (!KnownCodePage(codePage) || !text || length < -1 || length == 0 || outSize < 0 || (outSize > 0 && !out))
    return Fail(ERROR_INVALID_PARAMETER);
  size_t count = 0;
  if (length == -1) {
    while (text[count] != 0) ++count;
    ++count;
  } else {
    count = size_t(length);
  }
  if (usedDefaultChar) *usedDefaultChar = false;
  if (outSize > 0 && count > size_t(outSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // Runs for a size query as well (outSize 0), so that usedDefaultChar is right even when nothing
  // is written.
  for (size_t i = 0; i < count; ++i) {
    // A character outside the basic plane is two surrogate units, neither in the table, so it
    // becomes two default characters.
    int byte = ByteOf(text[i]);
    if (byte < 0) {
      byte = static_cast<unsigned char>(defaultChar ? *defaultChar : '?');
      if (usedDefaultChar) *usedDefaultChar = true;
    }
    if (outSize > 0) out[i] = char(byte);
  }
  return int(count);
}

namespace platform {

std::u16string WideFromAnsi(const std::string& text) {
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = WideOf(static_cast<unsigned char>(text[i]));
  return wide;
}

bool AnsiFromWide(const std::u16string& text, std::string& out) {
  out.assign(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const int byte = ByteOf(text[i]);
    // No substitute is used here. On failure out keeps its full length, with zero bytes from the
    // failing position on.
    if (byte < 0) return false;
    out[i] = char(byte);
  }
  return true;
}

}  // namespace platform
