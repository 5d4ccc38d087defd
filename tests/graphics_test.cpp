// Pictures and texts of the UI framework: the JPEG and bitmap decoders on our own pictures and on
// damaged copies of them, colours, and the code pages of control texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "tests/support/TestSupport.h"

using testing_support::ReadHostFile;

namespace {

// SETUP_SOURCE_DIR is joined at compile time, so it has to be a string literal; the pictures are
// read from the source tree.
std::string Picture(const std::string& name) { return ReadHostFile(SETUP_SOURCE_DIR "/resources/forms/" + name); }

// The pointer refers to the string's own buffer: keep the string alive and unchanged while it is
// in use.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(JpegTest, DecodesTheSidePictureIntoOpaqueRgb) {
  const std::string data = Picture("SidePicture.jpg");
  TJPEGImage image;
  image.LoadFromMemory(Bytes(data), data.size());
  ASSERT_EQ(image.Width(), 212);
  ASSERT_EQ(image.Height(), 312);
  // Four bytes per pixel and no row padding: 212 * 312 * 4 = 264576. The check is fatal because
  // the pixel at row 3, column 3 is read next, at index (3 * 212 + 3) * 4 = 2556.
  ASSERT_EQ(image.Pixels().size(), size_t(212 * 312 * 4));
  // The top is the dark blue of the gradient (10, 36, 106), give or take the compression.
  const uint8_t* p = &image.Pixels()[(3 * 212 + 3) * 4];
  EXPECT_NEAR(p[0], 10, 12);
  EXPECT_NEAR(p[1], 36, 12);
  EXPECT_NEAR(p[2], 106, 12);
  // JPEG stores no alpha, so the decoder fills it in and no compression tolerance applies.
  EXPECT_EQ(p[3], 255);
}

TEST(JpegTest, ADamagedPictureRaisesAndLeavesTheImageAsItWas) {
  const std::string good = Picture("SidePicture.jpg");
  const std::string eof = "JPEG error: Premature end of JPEG file";
  struct Case {
    std::string what, data, message;  // the library's own wording, its numbers filled in
  };
  // The cuts go from the bare start marker to a file that lacks just its last two bytes, the end
  // marker. Even that last one must raise, although its scan data is all there.
  std::vector<Case> damaged = {
      {"header only", good.substr(0, 2), eof},
      {"cut in the header", good.substr(0, 100), eof},
      {"cut in the scan", good.substr(0, good.size() / 2), eof},
      {"without its end marker", good.substr(0, good.size() - 2), eof},
      {"not a picture", "\xFF\xD8 this is text", eof},
      {"no start marker", "GIF89a", "JPEG error: Not a JPEG file: starts with 0x47 0x49"},
  };
  std::string bad = good;
  bad[20] = char(0x7F);  // inside the quantisation table marker's length: the header no longer parses
  bad[21] = char(0x7F);
  // The count of 69 follows from how this picture's segments are laid out; another picture may
  // need another number.
  damaged.push_back({"broken header", bad, "JPEG error: Corrupt JPEG data: 69 extraneous bytes before marker 0xdb"});
  for (const Case& c : damaged) {
    TJPEGImage image;
    try {
      image.LoadFromMemory(Bytes(c.data), c.data.size());
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << c.what << " decoded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
    // Each case starts with a new image, so "as it was" means empty here: a size read from an
    // intact header must not stay behind when the scan fails.
    EXPECT_TRUE(image.Empty()) << c.what;
  }
  TJPEGImage image;
  EXPECT_THROW(image.LoadFromMemory(nullptr, 0), EInvalidGraphic);
}

TEST(BitmapTest, ButtonPicturesDecodeWithTheirBackgroundTransparent) {
  struct Case {
    const char* file;
    int width, height;
  };
  for (const Case& c : std::vector<Case>{{"NextArrow.bmp", 13, 13}, {"BkOK.bmp", 16, 16}, {"BkCancel.bmp", 16, 16},
                                         {"BkNo.bmp", 16, 16}, {"BkYes.bmp", 16, 16}, {"CancelGlyphs.bmp", 32, 16},
                                         {"FormIcon.bmp", 32, 32}}) {
    const std::string data = Picture(c.file);
    TBitmap bitmap;
    bitmap.LoadFromMemory(Bytes(data), data.size());
    EXPECT_EQ(bitmap.Width(), c.width) << c.file;
    EXPECT_EQ(bitmap.Height(), c.height) << c.file;
    const auto& px = bitmap.Pixels();
    // Rows run from the top down, so the last row starts at (height - 1) * width * 4; for 13 x 13
    // that is 624, with its alpha at 627.
    const size_t bottomLeft = size_t(c.height - 1) * size_t(c.width) * 4;
    // Opaque after loading, which shows that the zero below comes from MakeCornerTransparent.
    EXPECT_EQ(px[bottomLeft + 3], 255) << c.file;
    bitmap.MakeCornerTransparent();
    EXPECT_EQ(bitmap.Pixels()[bottomLeft + 3], 0) << c.file;
    EXPECT_EQ(bitmap.Pixels()[3], 0) << c.file;  // the top-left corner is background too
    // Guards against clearing the whole picture: the drawing itself has to stay opaque.
    int opaque = 0;
    for (size_t i = 3; i < bitmap.Pixels().size(); i += 4) opaque += bitmap.Pixels()[i] == 255;
    EXPECT_GT(opaque, 10) << c.file;
  }
  // The arrow's middle is drawn in green.
  const std::string data = Picture("NextArrow.bmp");
  TBitmap arrow;
  arrow.LoadFromMemory(Bytes(data), data.size());
  const uint8_t* middle = &arrow.Pixels()[(6 * 13 + 6) * 4];
  EXPECT_EQ(middle[0], 0);
  EXPECT_GT(middle[1], 100);
  EXPECT_EQ(middle[2], 0);
}

TEST(BitmapTest, ADamagedBitmapRaises) {
  const std::string good = Picture("NextArrow.bmp");
  // Overwrites bytes of a copy and keeps the length. Header fields are little-endian, so a single
  // byte replaces the low one: with(10, {14}) moves the pixel offset to just behind the 14-byte
  // file header.
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::string s = good;
    for (uint8_t b : bytes) s[at++] = char(b);
    return s;
  };
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"cut in the pixels", good.substr(0, good.size() - 4)},
      {"cut in the header", good.substr(0, 30)},
      {"no signature", with(0, {'X', 'M'})},
      {"compressed", with(30, {2})},
      {"16 bits per pixel", with(28, {16})},
      {"no width", with(18, {0, 0, 0, 0})},
      {"a palette of two colours for four bits", with(46, {2})},  // the arrow uses more than two
      {"pixels before the palette", with(10, {14})},
  };
  for (const auto& [what, data] : damaged) {
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromMemory(Bytes(data), data.size()), EInvalidGraphic) << what;
  }
}

TEST(TextTest, TextsRoundTripThroughUtf8InTheCodePageOfTheirCharacterSet) {
  std::string all;
  // The counter is an int because a char could not reach 256 and end the loop. Bytes to which a
  // code page assigns no character must survive the round trip too.
  for (int c = 1; c < 256; ++c) all += char(c);
  for (int charset : {DEFAULT_CHARSET, EASTEUROPE_CHARSET}) {
    std::string back;
    ASSERT_TRUE(TextFromUtf8(Utf8FromText(all, charset), charset, back)) << charset;
    EXPECT_EQ(back, all) << charset;
  }
  std::string text;
  EXPECT_TRUE(TextFromUtf8("akceptuję umowę", EASTEUROPE_CHARSET, text));
  EXPECT_EQ(text, "akceptuj\xEA umow\xEA");
  EXPECT_FALSE(TextFromUtf8("akceptuję", DEFAULT_CHARSET, text));  // no "ę" in the system code page
  EXPECT_TRUE(TextFromUtf8("Skróty €", DEFAULT_CHARSET, text));
  EXPECT_EQ(text, "Skr\xF3ty \x80");
  EXPECT_EQ(Utf8FromText("\x80", EASTEUROPE_CHARSET), "€");
  // In order: a lead byte alone, an overlong "/", a cut "€", a surrogate, a well-formed U+1F600
  // that the code page has no character for, and a byte that UTF-8 never uses.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xE2\x82", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xFF"})
    EXPECT_FALSE(TextFromUtf8(bad, DEFAULT_CHARSET, text)) << bad;
}

TEST(ColorTest, FixedAndSystemColours) {
  EXPECT_EQ(ColorToRGB(clSkyBlue), (TRgb{166, 202, 240}));
  EXPECT_EQ(ColorToRGB(clBlue), (TRgb{0, 0, 255}));
  // Red is in the lowest byte and blue in the third, the reverse of how the hex number reads.
  EXPECT_EQ(ColorToRGB(0x00332211), (TRgb{0x11, 0x22, 0x33}));
  EXPECT_EQ(ColorToRGB(clBtnFace), (TRgb{212, 208, 200}));
  EXPECT_EQ(ColorToRGB(clActiveCaption), (TRgb{10, 36, 106}));
  EXPECT_EQ(ColorToRGB(clWindow), (TRgb{255, 255, 255}));
  TColor color;
  EXPECT_TRUE(IdentToColor("clSkyBlue", color));
  EXPECT_EQ(color, clSkyBlue);
  // The beginning of a known name is not enough.
  EXPECT_FALSE(IdentToColor("clSky", color));
}

}  // namespace
