/*
 * Turns the framework's colours, fonts, texts and pictures into GDI objects and draws with them.
 * Colours pass through RgbOf, so fills, edges, picture backgrounds and embossing follow the
 * system's present scheme. Brush and Font keep their handles in static maps without a lock, and
 * callers must not delete what they return; an icon from IconOf belongs to the caller instead.
 * Pictures are composed in memory, four bytes per pixel, and reach the device context in one copy.
 */
#include "platform/win32/view/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace gdi {

TRgb RgbOf(TColor color) {
  // A system colour is the one of the scheme in use when it is drawn, as the system's own windows
  // show it; the framework's table holds only the classic scheme's.
  const auto value = static_cast<uint32_t>(color);
  // The top bit marks a system colour and the low byte is its index, so 0x8000000F asks for index
  // 15. GetSysColor returns 0 for an unknown index, which is also black; the null brush tells the
  // two apart, and such a colour falls through to the framework's table.
  if (value & 0x80000000u) {
    const int index = int(value & 0xFF);
    if (GetSysColorBrush(index)) {
      const COLORREF system = GetSysColor(index);
      return TRgb{GetRValue(system), GetGValue(system), GetBValue(system)};
    }
  }
  return ColorToRGB(color);
}

COLORREF Rgb(TColor color) {
  const TRgb rgb = RgbOf(color);
  return RGB(rgb.R, rgb.G, rgb.B);
}

HBRUSH Brush(TColor color) {
  static std::map<COLORREF, HBRUSH> brushes;
  const COLORREF rgb = Rgb(color);
  // The key is the resolved colour, not the TColor, so after a scheme change a system colour finds
  // or makes another brush instead of a stale one. A failed creation leaves null in the map and is
  // tried again on the next call.
  HBRUSH& brush = brushes[rgb];
  if (!brush) brush = CreateSolidBrush(rgb);
  return brush;
}

HFONT Font(const TFont& font) {
  using Key = std::tuple<std::string, int, unsigned, int>;
  static std::map<Key, HFONT> fonts;
  // The font's colour is not part of the key: an HFONT carries none, so the text colour has to be
  // set on the device context.
  HFONT& handle = fonts[Key(font.Name, font.Height, font.Style, font.Charset)];
  if (!handle) {
    // A negative height asks for the character height, the cell without its internal leading.
    handle = CreateFontW(-font.Height, 0, 0, 0, (font.Style & fsBold) ? FW_BOLD : FW_NORMAL, (font.Style & fsItalic) != 0,
                         (font.Style & fsUnderline) != 0, (font.Style & fsStrikeOut) != 0, BYTE(font.Charset), OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(font.Name).c_str());
    // The stock font is cached under this key too, so a failed creation is not repeated.
    if (!handle) handle = HFONT(GetStockObject(DEFAULT_GUI_FONT));
  }
  return handle;
}

TFont DialogFont() {
  TFont font;
  font.Color = clWindowText;
  return font;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. Passing the byte count keeps a terminator out of the result, and
  // a failed conversion gives an empty string.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(std::max(length, 0)), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
  return wide;
}

std::wstring WideText(const std::string& text, int charset) { return Wide(Utf8FromText(text, charset)); }

void Fill(HDC dc, int x, int y, int w, int h, TColor color) {
  if (w <= 0 || h <= 0) return;
  const RECT r{x, y, x + w, y + h};
  FillRect(dc, &r, Brush(color));
}

// The bottom and right strips are drawn last, so the top right and bottom left corners take their
// colour. An empty rectangle is neither drawn nor shrunk.
void Ring(HDC dc, RECT& r, TColor topLeft, TColor bottomRight) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  Fill(dc, r.left, r.top, w, 1, topLeft);
  Fill(dc, r.left, r.top, 1, h, topLeft);
  Fill(dc, r.left, r.bottom - 1, w, 1, bottomRight);
  Fill(dc, r.right - 1, r.top, 1, h, bottomRight);
  InflateRect(&r, -1, -1);
}

// Both states take two pixels off each side, and the frame one more: a framed 75 by 23 button
// leaves a face of 69 by 17, pressed or not.
void ButtonFace(HDC dc, RECT& r, bool framed, bool pressed) {
  if (framed) Ring(dc, r, clWindowFrame, clWindowFrame);
  if (pressed) {
    Ring(dc, r, clBtnShadow, clBtnShadow);
    InflateRect(&r, -1, -1);
  } else {
    Ring(dc, r, clBtnHighlight, cl3DDkShadow);
    Ring(dc, r, cl3DLight, clBtnShadow);
  }
  FillRect(dc, &r, Brush(clBtnFace));
}

namespace {

// Rows of 32-bit blue-green-red pixels, top row first, for SetDIBitsToDevice.
void Blit(HDC dc, const std::vector<uint32_t>& pixels, int x, int y, int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A negative height declares the rows top-down; a positive one would show the picture upside
  // down.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x, y, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS);
}

// Red and blue sit the other way round from a COLORREF: pure red is 0x00FF0000 here.
uint32_t Bgr(const TRgb& c) { return uint32_t(c.B) | uint32_t(c.G) << 8 | uint32_t(c.R) << 16; }

}  // namespace

void DrawGraphic(HDC dc, const TGraphic& graphic, int x, int y, int sourceX, int sourceWidth, TColor background, bool disabled) {
  // Columns past the picture's right edge are cut off, so a wide request draws only what exists.
  const int w = std::min(sourceWidth, graphic.Width() - sourceX), h = graphic.Height();
  if (w <= 0 || h <= 0) return;
  const TRgb back = RgbOf(background);
  const uint8_t* source = graphic.Pixels().data();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  if (!disabled) {
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        const uint8_t* p = source + (size_t(row) * size_t(graphic.Width()) + size_t(sourceX + col)) * 4;
        const int a = p[3];
        // Colours are not premultiplied, so each is weighted by alpha here: 200 over 100 at alpha
        // 51 gives (10200 + 20400) / 255 = 120.
        const TRgb c{uint8_t((p[0] * a + back.R * (255 - a)) / 255), uint8_t((p[1] * a + back.G * (255 - a)) / 255),
                     uint8_t((p[2] * a + back.B * (255 - a)) / 255)};
        pixels[size_t(row) * size_t(w) + size_t(col)] = Bgr(c);
      }
    Blit(dc, pixels, x, y, w, h);
    return;
  }
  // Every dark opaque pixel becomes shadow, with a highlight one pixel down and right of it.
  std::fill(pixels.begin(), pixels.end(), Bgr(back));
  const uint32_t shadow = Bgr(RgbOf(clBtnShadow)), light = Bgr(RgbOf(clBtnHighlight));
  auto dark = [&](int row, int col) {
    const uint8_t* p = source + (size_t(row) * size_t(graphic.Width()) + size_t(sourceX + col)) * 4;
    // Dark means at least half opaque with an average channel below 192.
    return p[3] >= 128 && (p[0] + p[1] + p[2]) < 3 * 192;
  };
  // Highlights must come before the shadow pass, which overwrites them where the pixel below and
  // right is dark itself; light remains only beside the shape.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      if (dark(row, col) && row + 1 < h && col + 1 < w) pixels[size_t(row + 1) * size_t(w) + size_t(col + 1)] = light;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      if (dark(row, col)) pixels[size_t(row) * size_t(w) + size_t(col)] = shadow;
  Blit(dc, pixels, x, y, w, h);
}

HICON IconOf(const TGraphic& graphic) {
  const int w = graphic.Width(), h = graphic.Height();
  if (w <= 0 || h <= 0) return nullptr;
  // A bottom-up 32-bit colour bitmap with its alpha, which icons take as their transparency.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!color || !bits) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  for (int row = 0; row < h; ++row) {
    const uint8_t* p = graphic.Pixels().data() + size_t(row) * size_t(w) * 4;
    uint32_t* line = out + size_t(h - 1 - row) * size_t(w);
    for (int col = 0; col < w; ++col, p += 4)
      line[col] = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
  }
  // The colour's alpha decides what shows; the mask only has to exist, all opaque.
  const std::vector<uint8_t> opaque(size_t((w + 15) / 16 * 2) * size_t(h), 0);
  // Rows of a monochrome bitmap are padded to 16 bits: 16 pixels take 2 bytes, 17 take 4.
  HBITMAP mask = CreateBitmap(w, h, 1, 1, opaque.data());
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = color;
  icon.hbmMask = mask;
  HICON handle = CreateIconIndirect(&icon);
  // CreateIconIndirect copies both bitmaps, so they are released here whether or not it succeeded.
  DeleteObject(color);
  DeleteObject(mask);
  return handle;
}

SIZE TextSize(HDC dc, const std::wstring& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  // An empty text measures zero high; the font's height is used so that a blank line still takes
  // up its space.
  if (text.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  }
  return size;
}

}  // namespace gdi
