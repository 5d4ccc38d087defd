/*
 * Works out a memo's text area, its displayed lines and its scroll bar in one pass of the
 * constructor. The text width depends on whether there is a bar, wrapping depends on that width,
 * and the bar's range depends on the number of wrapped lines, so the steps run in that order.
 */
#include "platform/fltk/MemoLayout.h"

#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/fltk/FontBook.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr int kEdge = 2;
constexpr int kMargin = 2;

int WidthOf(const std::string& utf8) { return int(fl_width(utf8.c_str())); }

// Length of the UTF-8 character that starts at i.
size_t CharLength(const std::string& text, size_t i) {
  // Counts continuation bytes (binary 10xxxxxx) after the first byte. The result is at least 1, so
  // loops that step by it always advance.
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
      // The line starts with the bare word, not the piece, which drops the spaces at the break.
      current = word;
    } else {
      current += piece;
    }
    while (WidthOf(current) > width) {
      // The first character is taken even when it alone is too wide, so each round shortens the
      // rest and the loop ends.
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
  // A line of nothing but spaces that is too wide ends up here as one empty line.
  out.push_back(current);
}

}  // namespace

MemoLayout::MemoLayout(const TMemo& memo, int x, int y, int w, int h) {
  const bool bar = memo.ScrollBars() == ssVertical || memo.ScrollBars() == ssBoth;
  const int innerX = x + kEdge, innerY = y + kEdge;
  const int innerW = std::max(0, w - 2 * kEdge), innerH = std::max(0, h - 2 * kEdge);
  const int barW = bar ? std::min(ScrollBarLayout::kWidth, innerW) : 0;
  TextX = innerX + kMargin;
  TextY = innerY;
  TextW = std::max(0, innerW - barW - 2 * kMargin);
  TextH = innerH;

  // fl_height and fl_width measure the current font, so it must be selected before the height is
  // read and before Wrap runs.
  FontBook::Select(memo.Font());
  LineHeight = std::max(1, fl_height());
  const int charset = memo.Font().Charset;
  for (int i = 0; i < memo.Lines().Count(); ++i) {
    const std::string line = Utf8FromText(memo.Lines()[i], charset);
    if (memo.WordWrap()) Wrap(line, TextW, Lines);
    else Lines.push_back(line);
  }
  Bar = ScrollBarLayout(bar, innerX + innerW - barW, innerY, innerH, int(Lines.size()), TextH / LineHeight);
}
