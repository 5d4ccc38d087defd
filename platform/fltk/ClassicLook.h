#pragma once
// Drawing in the classic dialog look, for the painters of the FLTK view: colours, 3D edges,
// dotted focus frames, captions with an underlined access key, pictures with transparency.
#include <FL/Enumerations.H>

#include <string>

#include "platform/vcl/Graphics.h"

namespace classic {

Fl_Color Rgb(TColor color);
void Fill(int x, int y, int w, int h, TColor color);
// One ring of an edge: top and left in one colour, bottom and right in the other; the rectangle
// shrinks by the ring.
void Ring(int& x, int& y, int& w, int& h, TColor topLeft, TColor bottomRight);
// The sunken two-pixel edge of edit boxes, memos and check boxes; the rectangle shrinks by it.
void SunkenEdge(int& x, int& y, int& w, int& h);
// A raised two-pixel edge (buttons, scroll-bar parts); the rectangle shrinks by it.
void RaisedEdge(int& x, int& y, int& w, int& h);
// A push button's frame and face: a black frame when it is the default or focused one, a flat
// pressed look while held down. The rectangle becomes the face.
void ButtonFace(int& x, int& y, int& w, int& h, bool framed, bool pressed);
// The dotted frame of the keyboard focus.
void FocusRect(int x, int y, int w, int h);

// A caption: "&" marks the access key (drawn underlined), "&&" stands for "&". The text is in the
// code page of the character set; the font is the current one.
struct Caption {
  Caption(const std::string& text, int charset);
  std::string Utf8;       // what is drawn, without the marks
  std::string BeforeKey;  // UTF-8 text before the underlined character
  std::string Key;        // UTF-8 underlined character, or empty
  int Width() const;
};
// Draws with its top-left corner at x, y in the colour given, or embossed when disabled.
void DrawCaption(const Caption& caption, int x, int y, TColor color, bool enabled);
// Height of a line of the current font.
int LineHeight();
// A UTF-8 text at the top-left corner x, y, in the current font and colour.
void DrawText(const std::string& utf8, int x, int y);

// A decoded picture drawn at x, y over a plain background, which its transparent pixels let
// through. The part (columns from sourceX, sourceWidth wide) lets a strip of several images show
// one of them. Blending here keeps the drawing independent of the X server's extensions.
void DrawGraphic(const TGraphic& graphic, int x, int y, int sourceX, int sourceWidth, TColor background);
// The same picture as classic dialogs show a disabled one: its dark pixels embossed.
void DrawGraphicDisabled(const TGraphic& graphic, int x, int y, int sourceX, int sourceWidth, TColor background);
// Pixels (rows from the top, red, green, blue, alpha) over a plain background.
void DrawPixels(const uint8_t* rgba, int width, int height, int x, int y, TColor background);

}  // namespace classic
