#include "platform/fltk/MemoLayout.h"

#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/fltk/FontBook.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr int kEdge = 2;
constexpr int kMargin = 2;
constexpr int kMinThumb = 8;

int WidthOf(const std::string& utf8) { return int(fl_width(utf8.c_str())); }

// Length of the UTF-8 character that starts at i.
size_t CharLength(const std::string& text, size_t i) {
  size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Greedy wrapping at spaces: a line takes words while they fit; a word wider than the area is
// cut between characters. The spaces where a line breaks are dropped; those that indent the
// line are kept.
void Wrap(const std::string& line, int width, std::vector<std::string>& out) {
  if (WidthOf(line) <= width) {
    out.push_back(line);
    return;
  }
  std::string current;
  bool lineStart = true;
  size_t i = 0;
  while (i < line.size()) {
    const size_t wordStart = line.find_first_not_of(' ', i);
    if (wordStart == std::string::npos) break;
    size_t wordEnd = line.find(' ', wordStart);
    if (wordEnd == std::string::npos) wordEnd = line.size();
    const std::string word = line.substr(wordStart, wordEnd - wordStart);
    const std::string piece = current.empty() && !lineStart ? word : line.substr(i, wordStart - i) + word;
    i = wordEnd;
    lineStart = false;
    if (!current.empty() && WidthOf(current + piece) > width) {
      out.push_back(current);
      current = word;
    } else {
      current += piece;
    }
    while (WidthOf(current) > width) {
      size_t cut = CharLength(current, 0);
      for (size_t next = cut; next < current.size(); next += CharLength(current, next)) {
        if (WidthOf(current.substr(0, next + CharLength(current, next))) > width) break;
        cut = next + CharLength(current, next);
      }
      if (cut >= current.size()) break;
      out.push_back(current.substr(0, cut));
      current = current.substr(cut);
    }
  }
  out.push_back(current);
}

}  // namespace

MemoLayout::MemoLayout(const TMemo& memo, int x, int y, int w, int h) {
  HasScrollBar = memo.ScrollBars() == ssVertical || memo.ScrollBars() == ssBoth;
  const int innerX = x + kEdge, innerY = y + kEdge;
  const int innerW = std::max(0, w - 2 * kEdge), innerH = std::max(0, h - 2 * kEdge);
  const int barW = HasScrollBar ? std::min(kScrollBarWidth, innerW) : 0;
  BarX = innerX + innerW - barW;
  BarY = innerY;
  BarH = innerH;
  TextX = innerX + kMargin;
  TextY = innerY;
  TextW = std::max(0, innerW - barW - 2 * kMargin);
  TextH = innerH;

  FontBook::Select(memo.Font());
  LineHeight = std::max(1, fl_height());
  const int charset = memo.Font().Charset;
  for (int i = 0; i < memo.Lines().Count(); ++i) {
    const std::string line = Utf8FromText(memo.Lines()[i], charset);
    if (memo.WordWrap()) Wrap(line, TextW, Lines);
    else Lines.push_back(line);
  }
}

int MemoLayout::VisibleLines() const { return std::max(1, TextH / LineHeight); }

int MemoLayout::MaxTop() const { return std::max(0, int(Lines.size()) - VisibleLines()); }

int MemoLayout::ClampTop(int top) const { return std::clamp(top, 0, MaxTop()); }

void MemoLayout::Thumb(int top, int& thumbY, int& thumbH) const {
  const int track = std::max(0, TrackH());
  const int total = std::max(int(Lines.size()), VisibleLines());
  thumbH = std::clamp(track * VisibleLines() / std::max(1, total), std::min(kMinThumb, track), track);
  const int room = track - thumbH;
  thumbY = TrackY() + (MaxTop() == 0 ? 0 : room * ClampTop(top) / MaxTop());
}

int MemoLayout::TopForThumb(int thumbY) const {
  int y = 0, h = 0;
  Thumb(0, y, h);
  const int room = TrackH() - h;
  if (room <= 0) return 0;
  return ClampTop(((thumbY - TrackY()) * MaxTop() + room / 2) / room);
}

MemoLayout::Part MemoLayout::HitTest(int x, int y, int top) const {
  if (HasScrollBar && x >= BarX && x < BarX + kScrollBarWidth && y >= BarY && y < BarY + BarH) {
    if (y < TrackY()) return Part::LineUp;
    if (y >= TrackY() + TrackH()) return Part::LineDown;
    int thumbY = 0, thumbH = 0;
    Thumb(top, thumbY, thumbH);
    if (y < thumbY) return Part::PageUp;
    if (y >= thumbY + thumbH) return Part::PageDown;
    return Part::Thumb;
  }
  return Part::Text;
}
