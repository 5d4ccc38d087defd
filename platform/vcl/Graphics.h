#pragma once
// Colours, fonts, the code pages of texts, and decoded pictures of the framework's controls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"

// A colour as layouts give it: $00BBGGRR for a fixed colour, or a system colour (0x80000000 | index)
// that a view turns into red, green and blue with ColorToRGB.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSkyBlue = 0xF0CAA6;  // red 166, green 202, blue 240

constexpr TColor clScrollBar = TColor(0x80000000u);
constexpr TColor clBackground = TColor(0x80000001u);
constexpr TColor clActiveCaption = TColor(0x80000002u);
constexpr TColor clInactiveCaption = TColor(0x80000003u);
constexpr TColor clMenu = TColor(0x80000004u);
constexpr TColor clWindow = TColor(0x80000005u);
constexpr TColor clWindowFrame = TColor(0x80000006u);
constexpr TColor clMenuText = TColor(0x80000007u);
constexpr TColor clWindowText = TColor(0x80000008u);
constexpr TColor clCaptionText = TColor(0x80000009u);
constexpr TColor clActiveBorder = TColor(0x8000000Au);
constexpr TColor clInactiveBorder = TColor(0x8000000Bu);
constexpr TColor clAppWorkSpace = TColor(0x8000000Cu);
constexpr TColor clHighlight = TColor(0x8000000Du);
constexpr TColor clHighlightText = TColor(0x8000000Eu);
constexpr TColor clBtnFace = TColor(0x8000000Fu);
constexpr TColor clBtnShadow = TColor(0x80000010u);
constexpr TColor clGrayText = TColor(0x80000011u);
constexpr TColor clBtnText = TColor(0x80000012u);
constexpr TColor clInactiveCaptionText = TColor(0x80000013u);
constexpr TColor clBtnHighlight = TColor(0x80000014u);
constexpr TColor cl3DDkShadow = TColor(0x80000015u);
constexpr TColor cl3DLight = TColor(0x80000016u);
constexpr TColor clInfoText = TColor(0x80000017u);
constexpr TColor clInfoBk = TColor(0x80000018u);

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};

// A fixed colour as it is, a system colour as the classic desktop scheme paints it.
TRgb ColorToRGB(TColor color);
// The colour of a name such as "clSkyBlue" or "clBtnFace"; false for an unknown name.
bool IdentToColor(const std::string& name, TColor& color);

// Character sets of fonts; a text is 8-bit in the code page of its control's character set.
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int EASTEUROPE_CHARSET = 238;
bool IdentToCharset(const std::string& name, int& charset);
// 1250 for EASTEUROPE_CHARSET, otherwise 1252 (the system code page).
uint32_t CodePageOfCharset(int charset);
// The 8-bit text in UTF-8, for drawing.
std::string Utf8FromText(const std::string& text, int charset);
// UTF-8 (as layouts are written) in the code page of the character set; false when the text is not
// UTF-8 or holds a character that the code page lacks.
bool TextFromUtf8(const std::string& utf8, int charset, std::string& text);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = 11;  // character height in pixels (the cell without its internal leading)
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  int Charset = DEFAULT_CHARSET;
  bool operator==(const TFont&) const = default;
};

// A picture that cannot be decoded.
class EInvalidGraphic : public Exception { using Exception::Exception; };

// A decoded picture: Width x Height pixels, rows from the top, 4 bytes each (red, green, blue, alpha).
class TGraphic {
 public:
  virtual ~TGraphic() = default;
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

 protected:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

// An uncompressed Windows bitmap of 1, 4, 8, 24 or 32 bits per pixel.
class TBitmap : public TGraphic {
 public:
  // Raises EInvalidGraphic for anything else or for damaged data.
  void LoadFromMemory(const uint8_t* data, size_t size);
  // Button pictures and icons: every pixel of the bottom-left pixel's colour becomes transparent.
  void MakeCornerTransparent();
};

// What an image control, a button or a window shows: a picture taken from a resource of the
// program, JPEG or bitmap by its first bytes.
class TPicture {
 public:
  // Raises EResNotFound for a missing resource, EInvalidGraphic for one that cannot be decoded.
  void LoadFromResource(const std::string& name, bool cornerTransparent = false);
  void Clear();
  const std::string& ResourceName() const { return resourceName_; }
  // Null while the picture is empty.
  const TGraphic* Graphic() const { return graphic_.get(); }
  bool Empty() const { return !graphic_; }

 private:
  std::string resourceName_;
  std::shared_ptr<const TGraphic> graphic_;
};
