// The system code page (Windows-1252) and UTF-16, checked against the C library's own converter.
#include <iconv.h>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

// The C library's UTF-16 unit for a byte, or 0 where it leaves the byte unassigned.
char16_t LibraryWideOf(unsigned char byte) {
  iconv_t converter = iconv_open("UTF-16LE", "CP1252");
  if (converter == iconv_t(-1)) return 0;
  char in[1] = {char(byte)};
  unsigned char out[4] = {};
  char* from = in;
  char* to = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t done = iconv(converter, &from, &inLeft, &to, &outLeft);
  iconv_close(converter);
  return done == size_t(-1) ? 0 : char16_t(out[0] | out[1] << 8);
}

TEST(CodePageTest, EveryByteMapsAsTheLibraryDoesAndBack) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += char(byte);
  const std::u16string wide = platform::WideFromAnsi(all);
  ASSERT_EQ(wide.size(), all.size());
  for (int byte = 1; byte < 256; ++byte) {
    const char16_t expected = LibraryWideOf(static_cast<unsigned char>(byte));
    // The five bytes the library leaves unassigned become the control character of that number.
    EXPECT_EQ(wide[byte - 1], expected ? expected : char16_t(byte)) << byte;
  }
  std::string back;
  ASSERT_TRUE(platform::AnsiFromWide(wide, back));
  EXPECT_EQ(back, all);
  EXPECT_FALSE(platform::AnsiFromWide(u"\u017b", back));  // Polish capital Z with dot: not in the code page
}

TEST(CodePageTest, WindowsStyleCallsCountAndCheckTheirBuffers) {
  char16_t wide[8] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x80", -1, nullptr, 0), 3);  // the zero counts
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x80", -1, wide, 8), 3);
  EXPECT_EQ(wide[1], u'\u20AC');
  EXPECT_EQ(wide[2], 0);
  EXPECT_EQ(MultiByteToWideChar(CP_1252, 0, "abc", 2, wide, 8), 2);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(866, 0, "a", -1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_INVALID_PARAMETER));

  char narrow[8] = {};
  bool usedDefault = true;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20ACx", -1, narrow, 8, nullptr, &usedDefault), 3);
  EXPECT_STREQ(narrow, "\x80x");
  EXPECT_FALSE(usedDefault);
  // A character outside the code page becomes the default character, never a look-alike.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0141\u00f3d\u017a", -1, narrow, 8, nullptr, &usedDefault), 5);
  EXPECT_STREQ(narrow, "?\xf3""d?");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0141", 1, narrow, 8, "_", &usedDefault), 1);
  EXPECT_EQ(narrow[0], '_');
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, nullptr, 0, nullptr, nullptr), 7);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
