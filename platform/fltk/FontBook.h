#pragma once
// The fonts of the forms in FLTK: a TFont becomes an FLTK face and pixel size. The classic dialog
// font is a bitmap font, which the system's fontconfig setting rejects; Install lets it in.
#include "platform/vcl/Graphics.h"

class FontBook {
 public:
  // Lets fontconfig use the bitmap "MS Sans Serif" of the Windows fonts package; without it the
  // nearest sans font stands in. Call before the first text is drawn or measured.
  static void Install();
  // Makes the font current for drawing and measuring (fl_font).
  static void Select(const TFont& font);
  // The font with some styles added (the gauge's bold percentage, say).
  static void Select(const TFont& font, TFontStyles extra);
};
