/*
 * Converts between the first visible line and the thumb's position, keeping both within range.
 */
#include "platform/fltk/ScrollBarLayout.h"

#include <algorithm>

namespace {
constexpr int kMinThumb = 8;
}

ScrollBarLayout::ScrollBarLayout(bool present, int x, int y, int h, int lines, int visibleLines)
    : Present(present), X(x), Y(y), H(h), Lines(lines), VisibleLines(std::max(1, visibleLines)) {}

int ScrollBarLayout::MaxTop() const { return std::max(0, Lines - VisibleLines); }

int ScrollBarLayout::ClampTop(int top) const { return std::clamp(top, 0, MaxTop()); }

void ScrollBarLayout::Thumb(int top, int& thumbY, int& thumbH) const {
  const int track = std::max(0, TrackH());
  const int total = std::max(Lines, VisibleLines);
  // With track 100, 50 lines and 10 visible, the thumb is 20 high; top 10 of at most 40 puts it 80
  // * 10 / 40 = 20 down. The inner min keeps the clamp's bounds in order on a short track.
  thumbH = std::clamp(track * VisibleLines / std::max(1, total), std::min(kMinThumb, track), track);
  const int room = track - thumbH;
  thumbY = TrackY() + (MaxTop() == 0 ? 0 : room * ClampTop(top) / MaxTop());
}

int ScrollBarLayout::TopForThumb(int thumbY) const {
  int y = 0, h = 0;
  Thumb(0, y, h);
  const int room = TrackH() - h;
  // Without room to move, there is nothing to divide by.
  if (room <= 0) return 0;
  // Half of room is added to round to the nearest line: in that example, offset 21 gives (840 +
  // 40) / 80 = 11.
  return ClampTop(((thumbY - TrackY()) * MaxTop() + room / 2) / room);
}

ScrollBarLayout::Part ScrollBarLayout::HitTest(int x, int y, int top) const {
  if (!Present || x < X || x >= X + kWidth || y < Y || y >= Y + H) return Part::Nowhere;
  if (y < TrackY()) return Part::LineUp;
  if (y >= TrackY() + TrackH()) return Part::LineDown;
  int thumbY = 0, thumbH = 0;
  Thumb(top, thumbY, thumbH);
  if (y < thumbY) return Part::PageUp;
  if (y >= thumbY + thumbH) return Part::PageDown;
  return Part::Thumb;
}
