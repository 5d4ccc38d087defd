#include "platform/fltk/FormWindow.h"

// The framework's headers come before FLTK's drawing header, whose X11 headers define None.
#include "platform/fltk/ClassicLook.h"
#include "platform/fltk/ControlPainter.h"
#include "platform/fltk/KeyEvent.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/StdCtrls.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

namespace {

constexpr int kWheelLines = 3;

bool IsPressable(const TControl& control) {
  return dynamic_cast<const TButton*>(&control) || dynamic_cast<const TCheckBox*>(&control) ||
         dynamic_cast<const TRadioButton*>(&control);
}

bool Contains(const TControl& control, int x, int y) {
  int cx = 0, cy = 0;
  FormWindow::WindowPosition(control, cx, cy);
  return x >= cx && y >= cy && x < cx + control.Width() && y < cy + control.Height();
}

}  // namespace

FormWindow::FormWindow(TForm& form) : Fl_Double_Window(form.ClientWidth(), form.ClientHeight()), form_(form) {
  end();
  callback(CloseRequested, this);
  SyncWithForm();
}

FormWindow::~FormWindow() = default;

void FormWindow::CloseRequested(Fl_Widget*, void* data) {
  auto* window = static_cast<FormWindow*>(data);
  DispatchClose(window->form_);
}

void FormWindow::WindowPosition(const TControl& control, int& x, int& y) {
  x = y = 0;
  for (const TControl* c = &control; c && c != c->Form(); c = c->Parent()) {
    x += c->Left();
    y += c->Top();
  }
}

void FormWindow::SyncWithForm() {
  const std::string title = Utf8FromText(form_.Caption(), form_.Font().Charset);
  if (title != title_ || !label()) {
    title_ = title;
    copy_label(title_.c_str());
  }
  // The taskbar names the program by the application's title, as the main window's icon name.
  if (Application && Application->MainForm() == &form_ && iconLabel_ != Application->Title()) {
    iconLabel_ = Application->Title();
    iconlabel(iconLabel_.c_str());
  }
  const int width = form_.ClientWidth(), height = form_.ClientHeight();
  if (w() != width || h() != height) size(width, height);
  size_range(width, height, width, height);
  const TGraphic* graphic = form_.Icon().Graphic();
  if (graphic && graphic != iconGraphic_) {
    iconGraphic_ = graphic;
    Fl_RGB_Image image(graphic->Pixels().data(), graphic->Width(), graphic->Height(), 4);
    icon(&image);  // the window keeps a copy
  }
}

void FormWindow::ControlChanged(const TControl& control) {
  if (&control == &form_) SyncWithForm();
  if (pressed_ && (!pressed_->Showing() || !ControlPainter::EnabledInForm(*pressed_))) pressed_ = nullptr;
  redraw();
}

void FormWindow::DamageControl(const TControl& control) {
  int x = 0, y = 0;
  WindowPosition(control, x, y);
  damage(FL_DAMAGE_ALL, x, y, control.Width(), control.Height());
}

void FormWindow::draw() {
  classic::Fill(0, 0, w(), h(), form_.Color());
  PaintState state;
  state.Focused = form_.ActiveControl();
  state.Pressed = pressedInside_ ? pressed_ : nullptr;
  state.ScrollMemo = scrollMemo_;
  state.ScrollPart = scrollPart_;
  state.MemoTop = [this](const TMemo& memo) { return MemoTop(memo); };
  state.EditCaret = [this](const TEdit& edit) { return EditCaret(edit); };
  const ControlPainter painter(form_, state);
  PaintChildren(painter, form_, 0, 0);
}

// Within each parent the pictures and gauges lie beneath the windowed controls; each group in
// the layout's order, children over their parent, each clipped to its parent.
void FormWindow::PaintChildren(const ControlPainter& painter, const TWinControl& parent, int x, int y) {
  for (const bool graphicPass : {true, false})
    for (const TControl* child : parent.Controls()) {
      if (!child->Visible() || ControlPainter::IsGraphic(*child) != graphicPass) continue;
      const int cx = x + child->Left(), cy = y + child->Top();
      fl_push_clip(cx, cy, child->Width(), child->Height());
      painter.Paint(*child, cx, cy);
      if (auto* container = dynamic_cast<const TWinControl*>(child)) PaintChildren(painter, *container, cx, cy);
      fl_pop_clip();
    }
}

TControl* FormWindow::ControlAt(int x, int y) const { return ControlAtIn(form_, 0, 0, x, y); }

TControl* FormWindow::ControlAtIn(const TWinControl& parent, int originX, int originY, int x, int y) const {
  for (const bool graphicPass : {false, true}) {
    const auto& children = parent.Controls();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      TControl* child = *it;
      if (!child->Visible() || ControlPainter::IsGraphic(*child) != graphicPass) continue;
      const int cx = originX + child->Left(), cy = originY + child->Top();
      if (x < cx || y < cy || x >= cx + child->Width() || y >= cy + child->Height()) continue;
      if (auto* container = dynamic_cast<TWinControl*>(child))
        if (TControl* inner = ControlAtIn(*container, cx, cy, x, y)) return inner;
      return child;
    }
  }
  return nullptr;
}

bool FormWindow::TakesInput() const { return form_.Visible() && form_.Enabled(); }

int FormWindow::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_MOVE:
    case FL_KEYUP:
      return 1;
    case FL_SHORTCUT:  // a key while no window has the toolkit's focus
    case FL_KEYBOARD:
      return HandleKey();
    case FL_PUSH:
      return HandlePush();
    case FL_DRAG:
      return HandleDrag();
    case FL_RELEASE:
      return HandleRelease();
    case FL_MOUSEWHEEL:
      return HandleWheel();
    default:
      return Fl_Double_Window::handle(event);
  }
}

int FormWindow::HandleKey() {
  TKeyPress press;
  if (KeyPressOfEvent(press) && DispatchKey(form_, press)) return 1;
  if (!TakesInput()) return 1;
  if (TControl* focused = form_.ActiveControl(); focused && focused->CanFocus()) ControlKey(*focused);
  return 1;
}

void FormWindow::ControlKey(TControl& control) {
  if (auto* memo = dynamic_cast<TMemo*>(&control)) MemoKey(*memo);
  else if (auto* edit = dynamic_cast<TEdit*>(&control)) EditKey(*edit);
}

void FormWindow::MemoKey(const TMemo& memo) {
  const MemoLayout layout = LayoutOf(memo);
  const int top = MemoTop(memo);
  const bool ctrl = Fl::event_state(FL_CTRL);
  switch (Fl::event_key()) {
    case FL_Up: ScrollMemo(memo, top - 1); break;
    case FL_Down: ScrollMemo(memo, top + 1); break;
    case FL_Page_Up: ScrollMemo(memo, top - layout.VisibleLines()); break;
    case FL_Page_Down: ScrollMemo(memo, top + layout.VisibleLines()); break;
    case FL_Home:
      if (ctrl) ScrollMemo(memo, 0);
      break;
    case FL_End:
      if (ctrl) ScrollMemo(memo, layout.MaxTop());
      break;
    default: break;
  }
}

void FormWindow::EditKey(TEdit& edit) {
  if (edit.ReadOnly()) return;
  std::string text = edit.Text();
  size_t caret = std::min(EditCaret(edit), text.size());
  switch (Fl::event_key()) {
    case FL_BackSpace:
      if (caret > 0) text.erase(--caret, 1);
      break;
    case FL_Delete:
      if (caret < text.size()) text.erase(caret, 1);
      break;
    case FL_Left:
      if (caret > 0) --caret;
      break;
    case FL_Right:
      if (caret < text.size()) ++caret;
      break;
    case FL_Home: caret = 0; break;
    case FL_End: caret = text.size(); break;
    default: {
      if (Fl::event_state(FL_CTRL | FL_ALT) || Fl::event_length() == 0) return;
      const std::string typed = Fl::event_text();
      std::string bytes;
      if (static_cast<unsigned char>(typed[0]) < 0x20 || !TextFromUtf8(typed, edit.Font().Charset, bytes)) return;
      text.insert(caret, bytes);
      caret += bytes.size();
    }
  }
  editCaret_[&edit] = caret;
  HandleEvent([&edit, &text] { edit.SetText(text); });
  DamageControl(edit);
}

int FormWindow::HandlePush() {
  if (!TakesInput()) return 1;
  const int x = Fl::event_x(), y = Fl::event_y();
  TControl* control = ControlAt(x, y);
  if (!control) return 1;
  if (auto* memo = dynamic_cast<TMemo*>(control)) {
    const MemoLayout layout = LayoutOf(*memo);
    const int top = MemoTop(*memo);
    const MemoLayout::Part part = layout.HitTest(x, y, top);
    if (part != MemoLayout::Part::Text) {
      if (layout.MaxTop() == 0 || !ControlPainter::EnabledInForm(*memo)) return 1;
      scrollMemo_ = memo;
      scrollPart_ = part;
      switch (part) {
        case MemoLayout::Part::LineUp: ScrollMemo(*memo, top - 1); break;
        case MemoLayout::Part::LineDown: ScrollMemo(*memo, top + 1); break;
        case MemoLayout::Part::PageUp: ScrollMemo(*memo, top - layout.VisibleLines()); break;
        case MemoLayout::Part::PageDown: ScrollMemo(*memo, top + layout.VisibleLines()); break;
        case MemoLayout::Part::Thumb: {
          int thumbY = 0, thumbH = 0;
          layout.Thumb(top, thumbY, thumbH);
          thumbGrab_ = y - thumbY;
          break;
        }
        default: break;
      }
      DamageControl(*memo);
      return 1;
    }
  }
  if (IsPressable(*control)) {
    if (!control->CanFocus()) return 1;
    // A button takes the focus when it is held down, and is pressed when it is let go over it.
    HandleEvent([this, control] { form_.SetActiveControl(control); });
    pressed_ = control;
    pressedInside_ = true;
    redraw();
    return 1;
  }
  DispatchClick(*control);
  return 1;
}

int FormWindow::HandleDrag() {
  const int x = Fl::event_x(), y = Fl::event_y();
  if (pressed_) {
    const bool inside = Contains(*pressed_, x, y);
    if (inside != pressedInside_) {
      pressedInside_ = inside;
      DamageControl(*pressed_);
    }
  } else if (scrollMemo_ && scrollPart_ == MemoLayout::Part::Thumb) {
    ScrollMemo(*scrollMemo_, LayoutOf(*scrollMemo_).TopForThumb(y - thumbGrab_));
  }
  return 1;
}

int FormWindow::HandleRelease() {
  if (scrollMemo_) {
    const TMemo* memo = scrollMemo_;
    scrollMemo_ = nullptr;
    scrollPart_ = MemoLayout::Part::Nowhere;
    DamageControl(*memo);
    return 1;
  }
  if (!pressed_) return 1;
  TControl* control = pressed_;
  const bool inside = pressedInside_;
  pressed_ = nullptr;
  pressedInside_ = false;
  redraw();
  // The click may open a modal form and run its loop in here; the press is over by then.
  if (inside) DispatchClick(*control);
  return 1;
}

int FormWindow::HandleWheel() {
  if (!TakesInput()) return 1;
  auto* memo = dynamic_cast<TMemo*>(ControlAt(Fl::event_x(), Fl::event_y()));
  if (memo && ControlPainter::EnabledInForm(*memo)) ScrollMemo(*memo, MemoTop(*memo) + kWheelLines * Fl::event_dy());
  return 1;
}

MemoLayout FormWindow::LayoutOf(const TMemo& memo) const {
  int x = 0, y = 0;
  WindowPosition(memo, x, y);
  return MemoLayout(memo, x, y, memo.Width(), memo.Height());
}

int FormWindow::MemoTop(const TMemo& memo) const {
  const auto it = memoTop_.find(&memo);
  return it == memoTop_.end() ? 0 : it->second;
}

void FormWindow::ScrollMemo(const TMemo& memo, int top) {
  top = LayoutOf(memo).ClampTop(top);
  if (top == MemoTop(memo)) return;
  memoTop_[&memo] = top;
  DamageControl(memo);
}

size_t FormWindow::EditCaret(const TEdit& edit) const {
  const auto it = editCaret_.find(&edit);
  return it == editCaret_.end() ? edit.Text().size() : it->second;
}
