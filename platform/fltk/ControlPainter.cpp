/*
 * Draws controls with FLTK calls, one routine per kind of control, picked by run-time type in
 * Paint. Within a routine, background and edges come first and marks, text and focus frame go over
 * them, so the order of the calls is the stacking order. The edge and ring helpers shrink the
 * rectangle they are given by reference, which is why routines copy position and size into locals
 * first. Text is measured and drawn in FLTK's current font, a global, so the font must be chosen
 * before any width or line height is asked for. Focus, held buttons and scroll positions are read
 * from the shared PaintState and are not changed here.
 */
#include "platform/fltk/ControlPainter.h"

// Before FLTK's drawing header, whose X11 headers define None.
#include "platform/vcl/Input.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/fltk/ClassicLook.h"
#include "platform/fltk/FontBook.h"
#include "platform/fltk/ListLayout.h"
#include "platform/fltk/MemoLayout.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/StdCtrls.h"

using namespace classic;

namespace {

constexpr int kCheckSize = 13;
constexpr int kRadioSize = 12;
constexpr int kMarkTextGap = 17;  // from the left of a check box or radio button to its caption

// The radio button's round frame: S shadow, D dark shadow, L light, H highlight, W the well.
constexpr const char* kRadioMap[kRadioSize] = {
    "....SSSS....", "..SSDDDDSS..", ".SDDWWWWDDH.", ".SDWWWWWWLH.", "SDWWWWWWWWLH", "SDWWWWWWWWLH",
    "SDWWWWWWWWLH", "SDWWWWWWWWLH", ".SDWWWWWWLH.", ".SLLWWWWLLH.", "..HHLLLLHH..", "....HHHH....",
};
// Laid over the frame from column 4 and row 4, so it covers columns and rows 4 to 7, the middle of
// the 12 pixels.
constexpr const char* kRadioDot[4] = {".XX.", "XXXX", "XXXX", ".XX."};

// The tick of a check box, in its 9 x 9 well: a column of three pixels per x.
constexpr int kTickTop[7] = {2, 3, 4, 3, 2, 1, 0};

void Pixel(int x, int y, TColor color) {
  fl_color(Rgb(color));
  fl_point(x, y);
}

// A small black triangle pointing up or down, centred in the box.
void Arrow(int x, int y, int w, int h, bool up, bool enabled) {
  // Each row is one pixel longer on both sides than its neighbour nearer the tip: 1, 3, 5 and 7
  // pixels. In a 16 x 16 box the centre column is x + 7 and the first row y + 6.
  auto draw = [&](int ox, int oy, TColor color) {
    fl_color(Rgb(color));
    const int cx = x + w / 2 - 1 + ox, top = y + (h - 4) / 2 + oy;
    for (int row = 0; row < 4; ++row) {
      const int half = up ? row : 3 - row;
      fl_xyline(cx - half, top + row, cx + half);
    }
  };
  if (enabled) {
    draw(0, 0, clBtnText);
  } else {
    // The highlight copy lies one pixel right and down and must be drawn first, so that the shadow
    // copy covers all but its rim and the arrow looks engraved.
    draw(1, 1, clBtnHighlight);
    draw(0, 0, clBtnShadow);
  }
}

// The dithered track of a scroll bar: highlight and button face in a checkerboard.
void Track(int x, int y, int w, int h) {
  // A bar too short for its two arrow buttons gives a height of zero or less; a negative one, cast
  // to size_t, would ask for an enormous buffer.
  if (w <= 0 || h <= 0) return;
  const TRgb light = ColorToRGB(clBtnHighlight), face = ColorToRGB(clBtnFace);
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      // The parity is taken from window coordinates, not from the track's own corner, so a pixel
      // keeps its colour when the track is repainted with another origin or size.
      const TRgb& c = ((x + col + y + row) % 2 == 0) ? light : face;
      uint8_t* p = &pixels[(size_t(row) * size_t(w) + size_t(col)) * 4];
      p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = 255;
    }
  DrawPixels(pixels.data(), w, h, x, y, clBtnFace);
}

// For text drawn directly with DrawText, where the grey has to be chosen here. Captions pass the
// enabled flag to DrawCaption instead.
TColor TextColor(const TControl& control, bool enabled) { return enabled ? control.Font().Color : clGrayText; }

}  // namespace

// The window paints these controls in an earlier pass and hit-tests them in a later one, so adding
// a type here changes both its stacking and which control gets the click.
bool ControlPainter::IsGraphic(const TControl& control) {
  return dynamic_cast<const TImage*>(&control) || dynamic_cast<const TGauge*>(&control) || dynamic_cast<const TLabel*>(&control);
}

// The walk stops before the form itself, so a disabled form does not grey its controls, and the
// form passed as the control gives true.
bool ControlPainter::EnabledInForm(const TControl& control) {
  for (const TControl* c = &control; c && c != c->Form(); c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

// The first matching type wins, so a derived class must be tested before its base if it needs a
// routine of its own. A TBitBtn is taken by the TButton test and told apart inside PaintButton. A
// control that matches nothing draws nothing.
void ControlPainter::Paint(const TControl& control, int x, int y) const {
  if (auto* button = dynamic_cast<const TButton*>(&control)) PaintButton(*button, x, y);
  else if (auto* edit = dynamic_cast<const TEdit*>(&control)) PaintEdit(*edit, x, y);
  else if (auto* memo = dynamic_cast<const TMemo*>(&control)) PaintMemo(*memo, x, y);
  else if (auto* list = dynamic_cast<const TListBox*>(&control)) PaintListBox(*list, x, y);
  else if (auto* label = dynamic_cast<const TLabel*>(&control)) PaintLabel(*label, x, y);
  else if (auto* box = dynamic_cast<const TCheckBox*>(&control)) PaintCheckBox(*box, x, y);
  else if (auto* radio = dynamic_cast<const TRadioButton*>(&control)) PaintRadioButton(*radio, x, y);
  else if (auto* group = dynamic_cast<const TGroupBox*>(&control)) PaintGroupBox(*group, x, y);
  else if (auto* panel = dynamic_cast<const TPanel*>(&control)) PaintPanel(*panel, x, y);
  else if (auto* image = dynamic_cast<const TImage*>(&control)) PaintImage(*image, x, y);
  else if (auto* gauge = dynamic_cast<const TGauge*>(&control)) PaintGauge(*gauge, x, y);
}

bool ControlPainter::Framed(const TButton& button) const { return FramedButton(form_) == &button; }

void ControlPainter::PaintButton(const TButton& button, int x, int y) const {
  const int w = button.Width(), h = button.Height();
  const bool enabled = EnabledInForm(button);
  const bool pressed = state_.Pressed == &button;
  // Only these copies go to ButtonFace; glyph, caption and focus frame are placed from the
  // button's full rectangle below, so a thicker default frame does not move them.
  int fx = x, fy = y, fw = w, fh = h;
  ButtonFace(fx, fy, fw, fh, Framed(button), pressed);

  FontBook::Select(button.Font());
  const Caption caption(button.Caption(), button.Font().Charset);
  // A width of zero stands for no caption: it drops the gap and the text drawing, and leaves a
  // glyph centred alone.
  const int textW = caption.Utf8.empty() ? 0 : caption.Width();
  const int textH = LineHeight();
  const TGraphic* glyph = nullptr;
  int glyphW = 0, glyphH = 0, images = 1;
  if (auto* bitBtn = dynamic_cast<const TBitBtn*>(&button); bitBtn && bitBtn->Glyph().Graphic()) {
    glyph = bitBtn->Glyph().Graphic();
    // The glyph's picture holds its images side by side, all of one width. A picture 32 wide with
    // two images gives glyphW 16, the normal image at offset 0 and the disabled one at offset 16.
    // The lower bound of 1 keeps the division valid.
    images = std::max(1, bitBtn->NumGlyphs());
    glyphW = glyph->Width() / images;
    glyphH = glyph->Height();
  }
  // Picture and caption side by side, four pixels apart, centred together.
  const int gap = glyph && textW ? 4 : 0;
  const int shift = pressed ? 1 : 0;
  // With a button 75 wide, a glyph of 16, the gap of 4 and text of 30, the content takes 50 and
  // starts at (75 - 50 + 1) / 2 = 13, or at 14 while pressed.
  int left = x + (w - (glyphW + gap + textW) + 1) / 2 + shift;
  if (glyph) {
    const int gy = y + (h - glyphH + 1) / 2 + shift;
    // A disabled button uses the second image when the picture has one; with a single image the
    // disabled look is made from the normal one.
    if (enabled) DrawGraphic(*glyph, left, gy, 0, glyphW, clBtnFace);
    else if (images >= 2) DrawGraphic(*glyph, left, gy, glyphW, glyphW, clBtnFace);
    else DrawGraphicDisabled(*glyph, left, gy, 0, glyphW, clBtnFace);
    left += glyphW + gap;
  }
  const int textY = y + (h - textH) / 2 + shift;
  if (textW) {
    FontBook::Select(button.Font());
    DrawCaption(caption, left, textY, button.Font().Color, enabled);
  }
  if (state_.Focused == &button && enabled) FocusRect(x + 4, y + 4, w - 8, h - 8);
}

void ControlPainter::PaintEdit(const TEdit& edit, int x, int y) const {
  int ix = x, iy = y, iw = edit.Width(), ih = edit.Height();
  SunkenEdge(ix, iy, iw, ih);
  const bool enabled = EnabledInForm(edit);
  Fill(ix, iy, iw, ih, enabled ? edit.Color() : clBtnFace);
  FontBook::Select(edit.Font());
  const int charset = edit.Font().Charset;
  const std::string& text = edit.Text();
  const bool focused = state_.Focused == &edit && enabled;
  // Selection positions count bytes of the text in the font's charset, so the prefix is cut first
  // and converted to UTF-8 afterwards. Cutting the converted string would miss as soon as a
  // character takes more than one byte.
  auto widthTo = [&](int end) { return int(fl_width(Utf8FromText(text.substr(0, size_t(end)), charset).c_str())); };
  // The caret stands at the end of the selection, whichever way the selection was made.
  const int caret = widthTo(edit.SelStart() + edit.SelLength());
  // The text slides left as far as the caret needs to stay in view.
  const int room = iw - 4;
  // The room leaves two pixels free on each side. With iw 100 it is 96; a caret at 120 shifts the
  // text by 24, so the text starts at ix - 22 and the caret lands at ix + 98. An edit without the
  // focus shows its text from the beginning.
  const int shift = focused && caret > room ? caret - room : 0;
  const int textX = ix + 2 - shift, textY = iy + (ih - LineHeight()) / 2;
  // Needed because shifted or long text runs past the inside of the box and would overwrite the
  // sunken edge.
  fl_push_clip(ix, iy, iw, ih);
  fl_color(Rgb(TextColor(edit, enabled)));
  DrawText(Utf8FromText(text, charset), textX, textY);
  // The selected part is painted a second time over the finished text, on a highlight bar. Its
  // offset is measured from the start of the whole text, so the letters fall on the ones beneath.
  if (focused && edit.SelLength() > 0) {
    const int from = widthTo(edit.SelStart()), to = widthTo(edit.SelStart() + edit.SelLength());
    Fill(textX + from, textY, to - from, LineHeight(), clHighlight);
    fl_color(Rgb(clHighlightText));
    DrawText(Utf8FromText(text.substr(size_t(edit.SelStart()), size_t(edit.SelLength())), charset), textX + from, textY);
  }
  if (focused) {
    fl_color(Rgb(clWindowText));
    fl_yxline(textX + caret, textY, textY + LineHeight() - 1);
  }
  fl_pop_clip();
}

void ControlPainter::PaintMemo(const TMemo& memo, int x, int y) const {
  int ix = x, iy = y, iw = memo.Width(), ih = memo.Height();
  SunkenEdge(ix, iy, iw, ih);
  const bool enabled = EnabledInForm(memo);
  Fill(ix, iy, iw, ih, memo.Color());

  const MemoLayout layout(memo, x, y, memo.Width(), memo.Height());
  // The stored line may lie past the end after the text has become shorter or the memo larger, so
  // it is clamped at each painting. Without a TopLine callback the memo starts at its first line.
  const int top = layout.Bar.ClampTop(state_.TopLine ? state_.TopLine(memo) : 0);
  fl_push_clip(layout.TextX, layout.TextY, layout.TextW, layout.TextH);
  fl_color(Rgb(TextColor(memo, enabled)));
  const int last = std::min(int(layout.Lines.size()), top + layout.Bar.VisibleLines + 1);
  int firstX = layout.TextX;
  for (int i = top; i < last; ++i) {
    const std::string& line = layout.Lines[size_t(i)];
    const int width = int(fl_width(line.c_str()));
    int lx = layout.TextX;
    if (memo.Alignment() == taCenter) lx += (layout.TextW - width) / 2;
    else if (memo.Alignment() == taRightJustify) lx += layout.TextW - width;
    // For text that is not left-aligned the caret goes to half the line's width: in an area 200
    // wide a centred line of 60 starts at 70 and has the caret at 100.
    if (i == top) firstX = memo.Alignment() == taLeftJustify ? lx : lx + width / 2;
    DrawText(line, lx, layout.TextY + (i - top) * layout.LineHeight);
  }
  // A caret at the start of the first line shown tells that the memo has the focus.
  if (state_.Focused == &memo) {
    fl_color(Rgb(clWindowText));
    fl_yxline(firstX, layout.TextY, layout.TextY + layout.LineHeight - 1);
  }
  fl_pop_clip();
  // Painted after the text clip is removed, since the bar has its own rectangle beside the text;
  // it gets the same clamped top, so thumb and lines agree.
  if (layout.Bar.Present) PaintScrollBar(memo, layout.Bar, top);
}

void ControlPainter::PaintListBox(const TListBox& list, int x, int y) const {
  int ix = x, iy = y, iw = list.Width(), ih = list.Height();
  SunkenEdge(ix, iy, iw, ih);
  Fill(ix, iy, iw, ih, list.Color());
  const bool enabled = EnabledInForm(list);
  const ListLayout layout(list, x, y, list.Width(), list.Height());
  const int top = layout.Bar.ClampTop(state_.TopLine ? state_.TopLine(list) : 0);
  FontBook::Select(list.Font());
  fl_push_clip(layout.RowsX, layout.RowsY, layout.RowsW, layout.RowsH);
  // The loop goes on while a row starts inside the area, so the last row may be drawn in part and
  // is cut by the clip.
  for (int i = top; i < list.Count() && (i - top) * layout.ItemHeight < layout.RowsH; ++i) {
    const int rowY = layout.RowsY + (i - top) * layout.ItemHeight;
    // A disabled list shows no selection: the selected row is drawn grey like the others.
    const bool selected = i == list.ItemIndex() && enabled;
    if (selected) Fill(layout.RowsX, rowY, layout.RowsW, layout.ItemHeight, clHighlight);
    fl_color(Rgb(selected ? clHighlightText : TextColor(list, enabled)));
    DrawText(Utf8FromText(list.Items()[size_t(i)], list.Font().Charset), layout.RowsX + 2 + list.ItemIndent(i),
             rowY + (layout.ItemHeight - LineHeight()) / 2);
    if (selected && state_.Focused == &list) FocusRect(layout.RowsX, rowY, layout.RowsW, layout.ItemHeight);
  }
  // A focused list without a selection shows the focus on its first row.
  if (state_.Focused == &list && enabled && list.ItemIndex() < 0) FocusRect(layout.RowsX, layout.RowsY, layout.RowsW, layout.ItemHeight);
  fl_pop_clip();
  if (layout.Bar.Present) PaintScrollBar(list, layout.Bar, top);
}

void ControlPainter::PaintLabel(const TLabel& label, int x, int y) const {
  Fill(x, y, label.Width(), label.Height(), label.Color());
  FontBook::Select(label.Font());
  const Caption caption(label.Caption(), label.Font().Charset);
  DrawCaption(caption, x, y, label.Font().Color, EnabledInForm(label));
}

void ControlPainter::PaintScrollBar(const TControl& owner, const ScrollBarLayout& bar, int top) const {
  constexpr int size = ScrollBarLayout::kWidth;
  // A bar with nothing to scroll, or one of a disabled owner, keeps its arrows, greyed, and its
  // track but has no thumb.
  const bool scrolls = bar.Scrolls() && EnabledInForm(owner);
  // The owner is compared as well as the part, because one PaintState serves all the bars of the
  // window.
  auto held = [&](ScrollBarLayout::Part part) { return state_.ScrollHeld == &owner && state_.ScrollPart == part; };
  auto arrowButton = [&](int by, ScrollBarLayout::Part part, bool up) {
    int px = bar.X, py = by, pw = size, ph = size;
    const bool down = held(part);
    // A held arrow button loses its raised edge for a flat ring, and its arrow moves one pixel
    // right and down. The arrow is placed from bar.X and by, since the edge call has already
    // changed px and py.
    if (down) Ring(px, py, pw, ph, clBtnShadow, clBtnShadow);
    else RaisedEdge(px, py, pw, ph);
    Fill(px, py, pw, ph, clBtnFace);
    Arrow(bar.X + (down ? 1 : 0), by + (down ? 1 : 0), size, size, up, scrolls);
  };
  arrowButton(bar.Y, ScrollBarLayout::Part::LineUp, true);
  arrowButton(bar.Y + bar.H - size, ScrollBarLayout::Part::LineDown, false);
  Track(bar.X, bar.Y + size, size, bar.H - 2 * size);
  if (!scrolls) return;
  int thumbY = 0, thumbH = 0;
  bar.Thumb(top, thumbY, thumbH);
  int tx = bar.X, ty = thumbY, tw = size, th = thumbH;
  RaisedEdge(tx, ty, tw, th);
  Fill(tx, ty, tw, th, clBtnFace);
}

void ControlPainter::PaintMarkCaption(const TControl& control, int x, int y) const {
  const bool enabled = EnabledInForm(control);
  FontBook::Select(control.Font());
  const Caption caption(control.Caption(), control.Font().Charset);
  const int textX = x + kMarkTextGap, textH = LineHeight();
  const int textY = y + (control.Height() - textH + 1) / 2;
  DrawCaption(caption, textX, textY, control.Font().Color, enabled);
  if (state_.Focused == &control && enabled)
    FocusRect(textX - 1, textY, std::min(caption.Width() + 3, control.Width() - kMarkTextGap + 1), textH + 1);
}

void ControlPainter::PaintCheckBox(const TCheckBox& box, int x, int y) const {
  Fill(x, y, box.Width(), box.Height(), box.Color());
  const bool enabled = EnabledInForm(box);
  int bx = x, by = y + (box.Height() - kCheckSize) / 2, bw = kCheckSize, bh = kCheckSize;
  SunkenEdge(bx, by, bw, bh);
  // The well turns grey while the mouse holds the box down, which shows the press before the state
  // changes on release.
  Fill(bx, by, bw, bh, enabled && state_.Pressed != &box ? clWindow : clBtnFace);
  if (box.Checked()) {
    fl_color(Rgb(enabled ? clWindowText : clGrayText));
    // Each column is three pixels high and kTickTop gives its start. Column 2, the lowest, covers
    // rows 6 to 8 of the well, and the last column rows 2 to 4.
    for (int i = 0; i < 7; ++i) fl_yxline(bx + 1 + i, by + kTickTop[i] + 2, by + kTickTop[i] + 4);
  }
  PaintMarkCaption(box, x, y);
}

void ControlPainter::PaintRadioButton(const TRadioButton& radio, int x, int y) const {
  Fill(x, y, radio.Width(), radio.Height(), radio.Color());
  const bool enabled = EnabledInForm(radio);
  const int rx = x, ry = y + (radio.Height() - kRadioSize) / 2;
  const TColor well = enabled && state_.Pressed != &radio ? clWindow : clBtnFace;
  for (int row = 0; row < kRadioSize; ++row)
    for (int col = 0; col < kRadioSize; ++col) {
      switch (kRadioMap[row][col]) {
        case 'S': Pixel(rx + col, ry + row, clBtnShadow); break;
        case 'D': Pixel(rx + col, ry + row, cl3DDkShadow); break;
        case 'L': Pixel(rx + col, ry + row, cl3DLight); break;
        case 'H': Pixel(rx + col, ry + row, clBtnHighlight); break;
        case 'W': Pixel(rx + col, ry + row, well); break;
        // The dots of the map are left unpainted, so the background filled above shows at the
        // corners and the mark looks round.
        default: break;
      }
    }
  if (radio.Checked())
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        if (kRadioDot[row][col] == 'X') Pixel(rx + 4 + col, ry + 4 + row, enabled ? clWindowText : clGrayText);
  PaintMarkCaption(radio, x, y);
}

void ControlPainter::PaintGroupBox(const TGroupBox& group, int x, int y) const {
  const int w = group.Width(), h = group.Height();
  Fill(x, y, w, h, group.Color());
  FontBook::Select(group.Font());
  const int textH = LineHeight();
  // The frame line runs through the middle of the caption; an etched line, shadow over highlight.
  const int top = y + textH / 2 - 1;
  fl_color(Rgb(clBtnHighlight));
  // The highlight frame is one pixel right and down of the shadow frame and must come first,
  // because the two overlap and the shadow has to stay whole. With a line height of 13 the
  // shadow's top line is at y + 5.
  fl_rect(x + 1, top + 1, w - 1, y + h - top - 1);
  fl_color(Rgb(clBtnShadow));
  fl_rect(x, top, w - 1, y + h - top - 1);
  if (group.Caption().empty()) return;
  const Caption caption(group.Caption(), group.Font().Charset);
  // Clears the stretch of frame line behind the caption, so this has to follow the frame and
  // precede the text.
  Fill(x + 8, y, caption.Width(), textH, group.Color());
  DrawCaption(caption, x + 8, y, group.Font().Color, EnabledInForm(group));
}

void ControlPainter::PaintPanel(const TPanel& panel, int x, int y) const {
  int ix = x, iy = y, iw = panel.Width(), ih = panel.Height();
  Fill(ix, iy, iw, ih, panel.Color());
  // Each step takes one pixel off every side of the shared rectangle, so the calls must run from
  // the outside in. A panel 100 wide with an outer bevel of 1, a border of 2 and an inner bevel of
  // 1 leaves 92 for the caption.
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    const bool lowered = cut == bvLowered;
    for (int i = 0; i < panel.BevelWidth(); ++i) {
      // A space bevel takes up its width without drawing, so what lies inside keeps the same place
      // as with a visible bevel.
      if (cut == bvSpace) ix += 1, iy += 1, iw -= 2, ih -= 2;
      else Ring(ix, iy, iw, ih, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow);
    }
  };
  bevel(panel.BevelOuter());
  ix += panel.BorderWidth(), iy += panel.BorderWidth(), iw -= 2 * panel.BorderWidth(), ih -= 2 * panel.BorderWidth();
  bevel(panel.BevelInner());
  if (panel.Caption().empty() || iw <= 0 || ih <= 0) return;
  FontBook::Select(panel.Font());
  const Caption caption(panel.Caption(), panel.Font().Charset);
  DrawCaption(caption, ix + (iw - caption.Width()) / 2, iy + (ih - LineHeight()) / 2, panel.Font().Color, EnabledInForm(panel));
}

void ControlPainter::PaintImage(const TImage& image, int x, int y) const {
  const TGraphic* graphic = image.Picture().Graphic();
  // An image without a picture paints nothing, and its parent's surface stays visible.
  if (!graphic) return;
  int px = x, py = y;
  if (image.Center()) {
    // A picture larger than the control gets a negative offset and is cut equally on both sides:
    // 120 in 100 starts at -10. This relies on the caller's clip.
    px += (image.Width() - graphic->Width()) / 2;
    py += (image.Height() - graphic->Height()) / 2;
  }
  DrawGraphic(*graphic, px, py, 0, graphic->Width(), image.Color());
}

void ControlPainter::PaintGauge(const TGauge& gauge, int x, int y) const {
  int ix = x, iy = y, iw = gauge.Width(), ih = gauge.Height();
  if (gauge.BorderStyle() == bsSingle) Ring(ix, iy, iw, ih, clWindowFrame, clWindowFrame);
  if (iw <= 0 || ih <= 0) return;
  const int percent = gauge.PercentDone();
  int barX = ix, barY = iy, barW = iw, barH = ih;
  switch (gauge.Kind()) {
    // No bar at all, so the whole percentage falls in the rest area below and is drawn in the
    // bar's colour.
    case gkText: barW = 0; break;
    case gkVerticalBar:
      // The bar grows from the bottom: with a height of 100 and 35 percent it is 35 high and
      // starts at iy + 65. Integer division rounds down, so a bar is full only when the percentage
      // reaches 100.
      barH = ih * percent / 100;
      barY = iy + ih - barH;
      break;
    default: barW = iw * percent / 100; break;
  }
  Fill(ix, iy, iw, ih, gauge.BackColor());
  Fill(barX, barY, barW, barH, gauge.ForeColor());
  if (!gauge.ShowText()) return;

  char text[16];
  snprintf(text, sizeof text, "%d%%", percent);
  FontBook::Select(gauge.Font());
  const int textX = ix + (iw - int(fl_width(text))) / 2, textY = iy + (ih - LineHeight()) / 2;
  // The percentage in the font's colour where it lies over the bar, in the bar's colour elsewhere.
  fl_push_clip(barX, barY, barW, barH);
  fl_color(Rgb(gauge.Font().Color));
  DrawText(text, textX, textY);
  fl_pop_clip();
  const bool vertical = gauge.Kind() == gkVerticalBar;
  // The rest is what the bar leaves free, above a vertical bar or to the right of a horizontal
  // one. The two clips do not overlap and the text is drawn at the same place in both, so a digit
  // on the boundary changes colour within its shape.
  const int restX = vertical ? ix : barX + barW, restW = vertical ? iw : iw - barW;
  const int restY = iy, restH = vertical ? ih - barH : ih;
  fl_push_clip(restX, restY, restW, restH);
  fl_color(Rgb(gauge.ForeColor()));
  DrawText(text, textX, textY);
  fl_pop_clip();
}
