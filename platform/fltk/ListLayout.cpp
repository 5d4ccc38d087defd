/*
 * Splits a list box's outer rectangle into item rows and scroll bar, and maps a point back to an
 * item index.
 */
#include "platform/fltk/ListLayout.h"

#include <algorithm>

#include "platform/vcl/StdCtrls.h"

namespace {
constexpr int kEdge = 2;
}

ListLayout::ListLayout(const TListBox& list, int x, int y, int w, int h) {
  const int innerX = x + kEdge, innerY = y + kEdge;
  const int innerW = std::max(0, w - 2 * kEdge), innerH = std::max(0, h - 2 * kEdge);
  ItemHeight = std::max(1, list.ItemHeight());
  const int visible = std::max(1, innerH / ItemHeight);
  // Only whole rows count: with innerH 50 and ItemHeight 16, visible is 3, so a fourth item brings
  // the bar.
  const bool bar = list.Count() > visible;
  const int barW = bar ? std::min(ScrollBarLayout::kWidth, innerW) : 0;
  RowsX = innerX;
  RowsY = innerY;
  RowsW = innerW - barW;
  RowsH = innerH;
  Bar = ScrollBarLayout(bar, innerX + innerW - barW, innerY, innerH, list.Count(), visible);
}

int ListLayout::ItemAt(int x, int y, int top) const {
  if (x < RowsX || x >= RowsX + RowsW || y < RowsY || y >= RowsY + RowsH) return -1;
  return top + (y - RowsY) / ItemHeight;
}
