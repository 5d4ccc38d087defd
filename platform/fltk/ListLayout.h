#pragma once
// Where a list box's parts lie in its window: the sunken edge, the rows of items, and the
// vertical scroll bar, which it has only while its items do not all fit.
#include "platform/fltk/ScrollBarLayout.h"

class TListBox;

class ListLayout {
 public:
  // The list's outer rectangle in window coordinates.
  ListLayout(const TListBox& list, int x, int y, int w, int h);

  int RowsX = 0, RowsY = 0, RowsW = 0, RowsH = 0;
  int ItemHeight = 1;
  ScrollBarLayout Bar;

  // The item at the point given the first item shown, or -1 off the rows (on no item: Count or more).
  int ItemAt(int x, int y, int top) const;
};
