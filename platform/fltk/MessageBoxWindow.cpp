/*
 * Lays out, paints and runs a modal message box. The constructor measures the text and fixes the
 * window's size and button positions, which draw and ButtonAt then share. Run shows the window and
 * loops until result_ leaves mrNone; keys, mouse releases and close requests all end the loop by
 * way of Press, which stores the result. focused_ tells which button Enter and Space press, while
 * held_ and heldInside_ follow a mouse press from push to release.
 */
#include "platform/fltk/MessageBoxWindow.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/fltk/ClassicLook.h"
#include "platform/fltk/FontBook.h"
#include "platform/fltk/X11Window.h"
#include "platform/vcl/Forms.h"

using namespace classic;

namespace {

constexpr int kMargin = 11;
constexpr int kIconSize = 32;
constexpr int kIconTextGap = 15;
constexpr int kButtonW = 75, kButtonH = 23, kButtonGap = 6;
constexpr int kTextButtonsGap = 12;
constexpr int kMinWidth = 120;

TFont BoxFont() {
  TFont font;
  font.Color = clWindowText;
  return font;
}

// Projects the point onto the line through both ends and clamps t to 0..1, so beyond an end the
// distance is to that end. The two ends must differ, or the division is by zero.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

struct Rgba {
  float R, G, B, A;
};

// The colour of one point of an icon, or transparent.
using IconShape = Rgba (*)(float x, float y);

// Tests run from the outside in: beyond the disc, dark rim, white cross of two diagonal strokes,
// then the red face. Red falls with the distance from the centre, from 232 there to 180 at
// distance 13.
Rgba ErrorShape(float x, float y) {
  constexpr float c = 15.5f;
  const float d = std::hypot(x - c, y - c);
  if (d > 14.5f) return {0, 0, 0, 0};
  if (d > 13.3f) return {128, 0, 0, 255};
  if (SegmentDistance(x, y, 10, 10, 21, 21) <= 1.7f || SegmentDistance(x, y, 21, 10, 10, 21) <= 1.7f) return {255, 255, 255, 255};
  return {float(232 - d * 4), 8, 8, 255};  // a little darker towards the rim
}

Rgba InformationShape(float x, float y) {
  constexpr float c = 15.5f;
  const float d = std::hypot(x - c, y - c);
  if (d > 14.5f) return {0, 0, 0, 0};
  if (d > 13.3f) return {0, 0, 128, 255};
  return {255, 255, 255, 255};
}

Rgba WarningShape(float x, float y) {
  // A triangle with its apex at the top middle; the edge is drawn dark.
  const float top = 2, bottom = 29, half = 14.5f * (y - top) / (bottom - top);
  const float off = std::fabs(x - 15.5f);
  if (y < top || y > bottom || off > half) return {0, 0, 0, 0};
  if (y > bottom - 1.2f || off > half - 1.4f) return {64, 64, 0, 255};
  return {255, 230, 0, 255};
}

// Renders an icon with four by four samples a pixel, so that its round edges are smooth.
std::vector<uint8_t> RenderIcon(IconShape shape) {
  std::vector<uint8_t> pixels(size_t(kIconSize) * kIconSize * 4);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const Rgba s = shape(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
          // Colours are weighted by alpha, so transparent samples, which are black, don't darken
          // the edge pixels.
          r += s.R * s.A, g += s.G * s.A, b += s.B * s.A, a += s.A;
        }
      uint8_t* p = &pixels[(size_t(y) * kIconSize + size_t(x)) * 4];
      // A pixel with no opaque sample keeps its zeros, which also avoids dividing by zero. Alpha
      // is the mean of 16 samples: 8 opaque ones give 2040 / 16, stored as 127.
      if (a > 0) p[0] = uint8_t(r / a), p[1] = uint8_t(g / a), p[2] = uint8_t(b / a);
      p[3] = uint8_t(a / 16);
    }
  return pixels;
}

void DrawIcon(TMsgDlgType type, int x, int y) {
  // The three icons are rendered once, on the first call, and reused by every later box.
  static const std::vector<uint8_t> error = RenderIcon(ErrorShape);
  static const std::vector<uint8_t> information = RenderIcon(InformationShape);
  static const std::vector<uint8_t> warning = RenderIcon(WarningShape);
  const char* mark = nullptr;
  TColor markColor = clBlack;
  switch (type) {
    case mtError: DrawPixels(error.data(), kIconSize, kIconSize, x, y, clBtnFace); return;
    case mtWarning:
      DrawPixels(warning.data(), kIconSize, kIconSize, x, y, clBtnFace);
      mark = "!";
      break;
    case mtInformation:
    case mtConfirmation:
      DrawPixels(information.data(), kIconSize, kIconSize, x, y, clBtnFace);
      mark = type == mtInformation ? "i" : "?";
      markColor = clNavy;
      break;
    case mtCustom: return;
  }
  TFont font;
  font.Name = "Liberation Serif";
  font.Height = 20;
  font.Style = fsBold;
  FontBook::Select(font);
  fl_color(Rgb(markColor));
  // Centred on the icon, but 3 pixels lower in the triangle, which is narrow at the top.
  DrawText(mark, x + (kIconSize - int(fl_width(mark))) / 2, y + (kIconSize - LineHeight()) / 2 + (type == mtWarning ? 3 : 0));
}

}  // namespace

MessageBoxWindow::MessageBoxWindow(const TMessageBox& box) : Fl_Double_Window(kMinWidth, 80), box_(box) {
  end();
  // Replaces the toolkit's default of hiding the window on a close request, so that Dismiss
  // decides.
  callback(CloseRequested, this);
  title_ = Utf8FromText(box_.Title, DEFAULT_CHARSET);
  copy_label(title_.c_str());
  // There must be at least one button: Run reads the first one and handle takes remainders by
  // their count.
  if (box_.Buttons.empty()) box_.Buttons = {mbOK};

  FontBook::Select(BoxFont());
  const int lineH = LineHeight();
  int textW = 0;
  for (const std::string& line : box_.Lines()) {
    lines_.push_back(Utf8FromText(line, DEFAULT_CHARSET));
    textW = std::max(textW, int(fl_width(lines_.back().c_str())));
  }
  const bool icon = box_.Type != mtCustom;
  const int textH = int(lines_.size()) * lineH;
  textX_ = kMargin + (icon ? kIconSize + kIconTextGap : 0);
  textY_ = kMargin + (icon && textH < kIconSize ? (kIconSize - textH) / 2 : 0);
  const int contentBottom = std::max(icon ? kMargin + kIconSize : 0, textY_ + textH);
  const int buttonsW = int(box_.Buttons.size()) * kButtonW + (int(box_.Buttons.size()) - 1) * kButtonGap;
  // The widest of the minimum, the text and the button row wins. Two buttons take 2 * 75 + 6 =
  // 156, which needs 178 with margins and puts the first button at 11.
  const int width = std::max({kMinWidth, textX_ + textW + 2 * kMargin, buttonsW + 2 * kMargin});
  const int buttonsY = contentBottom + kTextButtonsGap;
  int x = (width - buttonsW) / 2;
  for (TMsgDlgBtn kind : box_.Buttons) {
    buttons_.push_back(Button{kind, x, buttonsY});
    x += kButtonW + kButtonGap;
  }
  const int height = buttonsY + kButtonH + kMargin;
  size(width, height);
  // Equal minimum and maximum keep the user from resizing the box, whose layout is computed only
  // here.
  size_range(width, height, width, height);
}

void MessageBoxWindow::CloseRequested(Fl_Widget*, void* data) { static_cast<MessageBoxWindow*>(data)->Dismiss(); }

int MessageBoxWindow::Run() {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh);
  position(sx + (sw - w()) / 2, sy + (sh - h()) / 2);
  // FLTK needs the modal state set before the window is shown.
  set_modal();
  show();
  x11::SetFixedDialogHints(*this, false);
  x11::FocusIfViewable(*this);
  result_ = mrNone;
  while (result_ == mrNone && shown()) Fl::wait();
  hide();
  // If the window was hidden without an answer, the first button's result stands in, so the caller
  // doesn't get mrNone from that case.
  return result_ == mrNone ? ModalResultOf(box_.Buttons.front()) : result_;
}

void MessageBoxWindow::Dismiss() {
  const int button = box_.CancelButton();
  // A negative index means nothing can be cancelled; the request is then ignored and the box stays
  // open.
  if (button >= 0) Press(size_t(button));
}

// Doesn't close the window itself: the stored result ends the loop in Run, which then hides it.
// The index must be that of an existing button.
void MessageBoxWindow::Press(size_t index) {
  focused_ = index;
  result_ = ModalResultOf(buttons_[index].Kind);
}

// Right and bottom edges are exclusive; the gaps between buttons give -1.
int MessageBoxWindow::ButtonAt(int x, int y) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (x >= buttons_[i].X && x < buttons_[i].X + kButtonW && y >= buttons_[i].Y && y < buttons_[i].Y + kButtonH) return int(i);
  return -1;
}

void MessageBoxWindow::draw() {
  Fill(0, 0, w(), h(), clBtnFace);
  if (box_.Type != mtCustom) DrawIcon(box_.Type, kMargin, kMargin);
  const TFont font = BoxFont();
  // Selected after DrawIcon, which may have switched to the larger font of its mark.
  FontBook::Select(font);
  fl_color(Rgb(font.Color));
  for (size_t i = 0; i < lines_.size(); ++i) DrawText(lines_[i], textX_, textY_ + int(i) * LineHeight());
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Button& button = buttons_[i];
    const bool pressed = held_ == int(i) && heldInside_;
    int fx = button.X, fy = button.Y, fw = kButtonW, fh = kButtonH;
    ButtonFace(fx, fy, fw, fh, i == focused_, pressed);
    FontBook::Select(font);
    const Caption caption(CaptionOf(button.Kind), DEFAULT_CHARSET);
    const int shift = pressed ? 1 : 0;
    DrawCaption(caption, button.X + (kButtonW - caption.Width() + 1) / 2 + shift, button.Y + (kButtonH - LineHeight()) / 2 + shift,
                font.Color, true);
    if (i == focused_) FocusRect(button.X + 4, button.Y + 4, kButtonW - 8, kButtonH - 8);
  }
}

int MessageBoxWindow::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_KEYUP:
      return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT: {
      const int key = Fl::event_key();
      // Stepping back adds count - 1 rather than subtracting 1, since the index is unsigned: with
      // three buttons, 0 goes to (0 + 2) % 3 = 2.
      const size_t count = buttons_.size();
      if (key == FL_Enter || key == FL_KP_Enter || key == ' ') Press(focused_);
      else if (key == FL_Escape || (key == FL_F + 4 && Fl::event_state(FL_ALT))) Dismiss();
      else if (key == FL_Tab) focused_ = (focused_ + (Fl::event_state(FL_SHIFT) ? count - 1 : 1)) % count;
      else if (key == FL_Left || key == FL_Up) focused_ = (focused_ + count - 1) % count;
      else if (key == FL_Right || key == FL_Down) focused_ = (focused_ + 1) % count;
      else if ((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) {
        // A message box takes its buttons' access keys with Alt and without.
        for (size_t i = 0; i < count; ++i) {
          const std::string caption = CaptionOf(buttons_[i].Kind);
          const size_t amp = caption.find('&');
          // The letter after '&' is the access key. It is lowered to match the key, and an '&' at
          // the very end is passed over.
          if (amp != std::string::npos && amp + 1 < caption.size() && tolower(caption[amp + 1]) == key) {
            Press(i);
            break;
          }
        }
      }
      redraw();
      return 1;
    }
    case FL_PUSH:
      held_ = ButtonAt(Fl::event_x(), Fl::event_y());
      heldInside_ = held_ >= 0;
      if (held_ >= 0) focused_ = size_t(held_);
      redraw();
      return 1;
    case FL_DRAG:
      if (held_ >= 0) {
        // Leaving the held button raises it and coming back presses it again; other buttons don't
        // react during the drag.
        const bool inside = ButtonAt(Fl::event_x(), Fl::event_y()) == held_;
        if (inside != heldInside_) heldInside_ = inside, redraw();
      }
      return 1;
    case FL_RELEASE: {
      // The state is copied before it is cleared, so the button is drawn raised again, and it
      // counts as pressed only if the pointer was still over it.
      const int held = held_;
      const bool inside = heldInside_;
      held_ = -1;
      heldInside_ = false;
      redraw();
      if (held >= 0 && inside) Press(size_t(held));
      return 1;
    }
    default:
      return Fl_Double_Window::handle(event);
  }
}
