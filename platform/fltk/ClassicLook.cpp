/*
 * Paints the classic look with FLTK's primitives. Edges are built from one-pixel rings: each ring
 * moves the caller's rectangle inward through its references, so successive calls nest and what
 * remains is the area still to be filled. Text is converted and split at its access key once, then
 * measured and drawn in FLTK's current font, which must be set beforehand. Pictures are cut to the
 * wanted columns, blended with a plain background in memory and sent out as opaque RGB.
 */
#include "platform/fltk/ClassicLook.h"

#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <vector>

namespace classic {

Fl_Color Rgb(TColor color) {
  const TRgb rgb = ColorToRGB(color);
  return fl_rgb_color(rgb.R, rgb.G, rgb.B);
}

void Fill(int x, int y, int w, int h, TColor color) {
  if (w > 0 && h > 0) fl_rectf(x, y, w, h, Rgb(color));
}

void Ring(int& x, int& y, int& w, int& h, TColor topLeft, TColor bottomRight) {
  if (w <= 0 || h <= 0) return;
  // Both are inclusive: x 10 and w 5 give right 14, and the rectangle left inside is x 11, w 3.
  // The second colour is drawn last, so it owns the top-right and bottom-left corners that both
  // pairs of lines touch. A side of one pixel leaves a negative size, which later rings and Fill
  // ignore.
  const int right = x + w - 1, bottom = y + h - 1;
  fl_color(Rgb(topLeft));
  fl_xyline(x, y, right);
  fl_yxline(x, y, bottom);
  fl_color(Rgb(bottomRight));
  fl_yxline(right, y, bottom);
  fl_xyline(x, bottom, right);
  x += 1, y += 1, w -= 2, h -= 2;
}

void SunkenEdge(int& x, int& y, int& w, int& h) {
  Ring(x, y, w, h, clBtnShadow, clBtnHighlight);
  Ring(x, y, w, h, cl3DDkShadow, cl3DLight);
}

void RaisedEdge(int& x, int& y, int& w, int& h) {
  Ring(x, y, w, h, clBtnHighlight, cl3DDkShadow);
  Ring(x, y, w, h, cl3DLight, clBtnShadow);
}

void ButtonFace(int& x, int& y, int& w, int& h, bool framed, bool pressed) {
  // A 75 by 25 button leaves a face of 71 by 21 when plain or pressed, and 69 by 19 when framed
  // and not pressed.
  if (framed || pressed) Ring(x, y, w, h, clWindowFrame, clWindowFrame);
  if (pressed) Ring(x, y, w, h, clBtnShadow, clBtnShadow);
  else RaisedEdge(x, y, w, h);
  Fill(x, y, w, h, clBtnFace);
}

void FocusRect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  fl_color(FL_BLACK);
  const int right = x + w - 1, bottom = y + h - 1;
  // Every other pixel, in a checkerboard phase, so that the corners meet.
  for (int i = x; i <= right; ++i) {
    if ((i + y) % 2 == 0) fl_point(i, y);
    if ((i + bottom) % 2 == 0) fl_point(i, bottom);
  }
  for (int j = y; j <= bottom; ++j) {
    if ((x + j) % 2 == 0) fl_point(x, j);
    if ((right + j) % 2 == 0) fl_point(right, j);
  }
}

Caption::Caption(const std::string& text, int charset) {
  std::string plain, before, key;
  bool keyFound = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A mark at the very end has nothing to underline and stays as text. "Save && E&xit" becomes
    // "Save & Exit" with "Save & E" before the key "x"; later single marks are dropped without a
    // second underline.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && !keyFound) {
        keyFound = true;
        before = plain;
        key = text.substr(i, 1);
      }
    }
    plain += text[i];
  }
  Utf8 = Utf8FromText(plain, charset);
  if (keyFound) {
    BeforeKey = Utf8FromText(before, charset);
    Key = Utf8FromText(key, charset);
  }
}

int Caption::Width() const { return int(fl_width(Utf8.c_str())); }

int LineHeight() { return fl_height(); }

// fl_draw places text by its baseline, so the top-left corner is moved down by the height less the
// descent.
void DrawText(const std::string& utf8, int x, int y) { fl_draw(utf8.c_str(), x, y + fl_height() - fl_descent()); }

namespace {

void DrawCaptionIn(const Caption& caption, int x, int y, Fl_Color color) {
  fl_color(color);
  DrawText(caption.Utf8, x, y);
  if (caption.Key.empty()) return;
  const int left = x + int(fl_width(caption.BeforeKey.c_str()));
  const int width = int(fl_width(caption.Key.c_str()));
  const int baseline = y + fl_height() - fl_descent();
  fl_xyline(left, baseline + 1, left + width - 1);
}

}  // namespace

void DrawCaption(const Caption& caption, int x, int y, TColor color, bool enabled) {
  if (enabled) {
    DrawCaptionIn(caption, x, y, Rgb(color));
    return;
  }
  // The highlight goes first, so that the shadow text covers it where the two overlap.
  DrawCaptionIn(caption, x + 1, y + 1, Rgb(clBtnHighlight));
  DrawCaptionIn(caption, x, y, Rgb(clBtnShadow));
}

void DrawPixels(const uint8_t* rgba, int width, int height, int x, int y, TColor background) {
  if (width <= 0 || height <= 0) return;
  const TRgb under = ColorToRGB(background);
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
    const unsigned alpha = rgba[i * 4 + 3];
    const uint8_t base[3] = {under.R, under.G, under.B};
    // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 gives 38427 / 255, which
    // is 150. Alpha 0 yields exactly the background and 255 exactly the pixel.
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = uint8_t((rgba[i * 4 + c] * alpha + base[c] * (255 - alpha) + 127) / 255);
  }
  // The image only refers to the buffer, so rgb has to outlive the draw call.
  Fl_RGB_Image image(rgb.data(), width, height, 3);
  image.draw(x, y);
}

namespace {

// The columns [sourceX, sourceX + sourceWidth) of the picture, clipped to it.
std::vector<uint8_t> Part(const TGraphic& graphic, int& sourceX, int& sourceWidth) {
  // Start -4 with width 16 becomes 0 with width 12. Both are changed for the caller, which needs
  // the clipped width as the row length of the returned pixels.
  if (sourceX < 0) sourceWidth += sourceX, sourceX = 0;
  if (sourceX + sourceWidth > graphic.Width()) sourceWidth = graphic.Width() - sourceX;
  std::vector<uint8_t> part;
  if (sourceWidth <= 0) return part;
  part.reserve(size_t(sourceWidth) * size_t(graphic.Height()) * 4);
  const uint8_t* pixels = graphic.Pixels().data();
  for (int row = 0; row < graphic.Height(); ++row) {
    const uint8_t* from = pixels + (size_t(row) * size_t(graphic.Width()) + size_t(sourceX)) * 4;
    part.insert(part.end(), from, from + size_t(sourceWidth) * 4);
  }
  return part;
}

}  // namespace

void DrawGraphic(const TGraphic& graphic, int x, int y, int sourceX, int sourceWidth, TColor background) {
  const std::vector<uint8_t> part = Part(graphic, sourceX, sourceWidth);
  if (!part.empty()) DrawPixels(part.data(), sourceWidth, graphic.Height(), x, y, background);
}

void DrawGraphicDisabled(const TGraphic& graphic, int x, int y, int sourceX, int sourceWidth, TColor background) {
  const std::vector<uint8_t> part = Part(graphic, sourceX, sourceWidth);
  if (part.empty()) return;
  const int width = sourceWidth, height = graphic.Height();
  // Dark, opaque pixels make the shape; it is drawn in the highlight colour one pixel down and
  // to the right, then in the shadow colour in place.
  std::vector<bool> shape(size_t(width) * size_t(height));
  for (size_t i = 0; i < shape.size(); ++i) {
    const uint8_t* p = &part[i * 4];
    // The weights add up to 100, hence the scaled limit: grey 128 gives 12800, below 19200, and
    // counts as dark, while grey 192 does not.
    shape[i] = p[3] >= 128 && p[0] * 30 + p[1] * 59 + p[2] * 11 < 192 * 100;
  }
  const TRgb light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
  // One column and row more than the picture make room for the shifted highlight; pixels left at
  // zero alpha show the background.
  std::vector<uint8_t> out(size_t(width + 1) * size_t(height + 1) * 4, 0);
  auto put = [&](int col, int row, TRgb rgb) {
    uint8_t* p = &out[(size_t(row) * size_t(width + 1) + size_t(col)) * 4];
    p[0] = rgb.R, p[1] = rgb.G, p[2] = rgb.B, p[3] = 255;
  };
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (shape[size_t(row) * size_t(width) + size_t(col)]) put(col + 1, row + 1, light);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (shape[size_t(row) * size_t(width) + size_t(col)]) put(col, row, dark);
  DrawPixels(out.data(), width + 1, height + 1, x, y, background);
}

}  // namespace classic
