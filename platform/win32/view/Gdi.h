#pragma once
// Drawing helpers of the Windows view: colours, brushes and fonts of the framework's values,
// texts in UTF-16, pictures blended over a background, and the classic 3D edges. The framework's
// headers come before <windows.h>, whose macros would otherwise rename their declarations.
#include <string>

#include "platform/vcl/Graphics.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace gdi {

// The colour's red, green and blue now: a system colour is asked of the system each time.
TRgb RgbOf(TColor color);
COLORREF Rgb(TColor color);
// Kept for the life of the program, one per colour.
HBRUSH Brush(TColor color);
// Kept for the life of the program, one per font.
HFONT Font(const TFont& font);
// The font of message boxes and of controls that set none.
TFont DialogFont();

// UTF-8 to UTF-16 and a framework text (8-bit in the code page of its character set) to UTF-16.
std::wstring Wide(const std::string& utf8);
std::wstring WideText(const std::string& text, int charset);

void Fill(HDC dc, int x, int y, int w, int h, TColor color);
// One ring of an edge: top and left in one colour, bottom and right in the other; the rectangle
// shrinks by it.
void Ring(HDC dc, RECT& r, TColor topLeft, TColor bottomRight);
// A push button's frame and face as a classic dialog draws it: a black frame when it is the default
// or focused button, a flat look while held down. The rectangle becomes the face.
void ButtonFace(HDC dc, RECT& r, bool framed, bool pressed);

// The decoded picture, columns [sourceX, sourceX + sourceWidth), at x, y over a plain background
// that its transparent pixels let through; disabled: the dark pixels embossed, as classic dialogs
// show a disabled glyph.
void DrawGraphic(HDC dc, const TGraphic& graphic, int x, int y, int sourceX, int sourceWidth, TColor background,
                 bool disabled = false);
// A window icon of the picture; null when it cannot be made.
HICON IconOf(const TGraphic& graphic);

// The size of a one-line text in the font selected into the device context.
SIZE TextSize(HDC dc, const std::wstring& text);

}  // namespace gdi
