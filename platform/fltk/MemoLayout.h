#pragma once
// Where a memo's parts lie in its window and which lines it shows: the sunken edge, the text area,
// the vertical scroll bar when it has one, and its lines wrapped to the text area's width.
#include <string>
#include <vector>

#include "platform/fltk/ScrollBarLayout.h"

class TMemo;

class MemoLayout {
 public:
  // The memo's outer rectangle in window coordinates; selects the memo's font.
  MemoLayout(const TMemo& memo, int x, int y, int w, int h);

  int TextX = 0, TextY = 0, TextW = 0, TextH = 0;
  int LineHeight = 1;
  // The lines as shown (UTF-8), long ones wrapped when the memo wraps.
  std::vector<std::string> Lines;
  ScrollBarLayout Bar;
};
