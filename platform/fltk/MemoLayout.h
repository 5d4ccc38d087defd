#pragma once
// Where a memo's parts lie in its window and which lines it shows: the sunken edge, the text area,
// the vertical scroll bar when it has one, and its lines wrapped to the text area's width.
#include <string>
#include <vector>

class TMemo;

class MemoLayout {
 public:
  static constexpr int kScrollBarWidth = 16;
  enum class Part { Nowhere, Text, LineUp, LineDown, PageUp, PageDown, Thumb };

  // The memo's outer rectangle in window coordinates; selects the memo's font.
  MemoLayout(const TMemo& memo, int x, int y, int w, int h);

  int TextX = 0, TextY = 0, TextW = 0, TextH = 0;
  bool HasScrollBar = false;
  int BarX = 0, BarY = 0, BarH = 0;
  int LineHeight = 1;
  // The lines as shown (UTF-8), long ones wrapped when the memo wraps.
  std::vector<std::string> Lines;

  int VisibleLines() const;
  // The largest first line that still fills the text area.
  int MaxTop() const;
  int ClampTop(int top) const;
  // The scroll bar's thumb for the first line shown: its top and height.
  void Thumb(int top, int& thumbY, int& thumbH) const;
  // The first line for a thumb dragged to the top edge given.
  int TopForThumb(int thumbY) const;
  Part HitTest(int x, int y, int top) const;

 private:
  int TrackY() const { return BarY + kScrollBarWidth; }
  int TrackH() const { return BarH - 2 * kScrollBarWidth; }
};
