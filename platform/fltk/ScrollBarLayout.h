#pragma once
// A vertical scroll bar of a memo or a list box, in window coordinates: where its arrows, track
// and thumb lie for the first line shown, and which part a point hits. The scrolling limits hold
// also where no bar is drawn (a memo without scroll bars still scrolls by keys).
class ScrollBarLayout {
 public:
  static constexpr int kWidth = 16;
  enum class Part { Nowhere, LineUp, LineDown, PageUp, PageDown, Thumb };

  ScrollBarLayout() = default;
  // A bar along the right edge at x, y, h high, over lines of which visibleLines fit.
  ScrollBarLayout(bool present, int x, int y, int h, int lines, int visibleLines);

  bool Present = false;
  int X = 0, Y = 0, H = 0;
  int Lines = 0;
  int VisibleLines = 1;

  // The largest first line that still fills the view.
  int MaxTop() const;
  int ClampTop(int top) const;
  // The bar takes input only when there is something to scroll.
  bool Scrolls() const { return Present && MaxTop() > 0; }
  void Thumb(int top, int& thumbY, int& thumbH) const;
  // The first line for the thumb dragged to the top edge given.
  int TopForThumb(int thumbY) const;
  // What the point hits; Nowhere outside the bar.
  Part HitTest(int x, int y, int top) const;

 private:
  int TrackY() const { return Y + kWidth; }
  int TrackH() const { return H - 2 * kWidth; }
};
