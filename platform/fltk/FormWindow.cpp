/*
 * Shows one form in an FLTK window: paints its tree of controls and turns FLTK's events into the
 * framework's keys, clicks and item choices. The window itself keeps what the controls do not: the
 * button held down, the scroll-bar part held down, and the first line of each memo and list box.
 * Push sets the held state, drag updates it, and release clears it before the click is sent.
 * Layouts and scroll bars are worked out anew from the controls whenever they are needed, by
 * painting and mouse handling alike, so the two agree.
 */
#include "platform/fltk/FormWindow.h"

// The framework's headers come before FLTK's drawing header, whose X11 headers define None.
#include "platform/fltk/ClassicLook.h"
#include "platform/fltk/ControlPainter.h"
#include "platform/fltk/KeyEvent.h"
#include "platform/fltk/ListLayout.h"
#include "platform/fltk/MemoLayout.h"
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
  // An FLTK window's constructor makes it the current group; without this, widgets created later
  // would become its children.
  end();
  callback(CloseRequested, this);
  SyncWithForm();
}

FormWindow::~FormWindow() = default;

// Replaces FLTK's default of hiding the window at once: the framework is asked, and decides what
// happens to the form.
void FormWindow::CloseRequested(Fl_Widget*, void* data) {
  auto* window = static_cast<FormWindow*>(data);
  DispatchClose(window->form_);
}

// Adds up the offsets of the control and its parents below the form. A button at 5, 5 in a panel
// at 10, 20 gives 15, 25; the form itself gives 0, 0.
void FormWindow::WindowPosition(const TControl& control, int& x, int& y) {
  x = y = 0;
  for (const TControl* c = &control; c && c != c->Form(); c = c->Parent()) {
    x += c->Left();
    y += c->Top();
  }
}

void FormWindow::SyncWithForm() {
  const std::string title = Utf8FromText(form_.Caption(), form_.Font().Charset);
  // The test of label() lets the first call set a label even when the caption is empty and so
  // equals the initial title_.
  if (title != title_ || !label()) {
    title_ = title;
    copy_label(title_.c_str());
  }
  // The taskbar names the program by the application's title, as the main window's icon name,
  // which the window manager reads in UTF-8 as it does the title.
  if (Application && Application->MainForm() == &form_) {
    const std::string iconLabel = Utf8FromText(Application->Title(), DEFAULT_CHARSET);
    if (iconLabel != iconLabel_) {
      iconLabel_ = iconLabel;
      // FLTK keeps this pointer without copying the text, so the string has to live in a member.
      iconlabel(iconLabel_.c_str());
    }
  }
  const int width = form_.ClientWidth(), height = form_.ClientHeight();
  if (w() != width || h() != height) size(width, height);
  // Equal minimum and maximum keep the user from resizing the window; the limits follow each
  // change of the form's size.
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
  if (auto* list = dynamic_cast<const TListBox*>(&control)) FollowSelection(*list);
  // A button hidden or disabled while held down drops the press, so letting the mouse go over it
  // does not click it.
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
  state.ScrollHeld = scrollHeld_;
  state.ScrollPart = scrollPart_;
  state.TopLine = [this](const TControl& control) { return TopLine(control); };
  // The painter holds references to the form and to this local state, so it must not outlive the
  // call.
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

// Searches in the reverse of the painting order, windowed controls before graphic ones and the
// last child first, so the topmost control is found. A change to the order in PaintChildren has to
// be made here too. Children are tried only when the point is inside their parent, as they are
// clipped to it; a container none of whose children is hit is returned itself.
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
      // Answering 1 accepts the keyboard focus and, for FL_ENTER, asks FLTK for the mouse moves
      // that follow.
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
  // The framework sees the key first; only one it does not use goes on to the focused control. The
  // result is 1 in every case, which keeps FLTK from its own use of leftover keys, such as closing
  // the window on Escape.
  if (KeyPressOfEvent(press) && DispatchKey(form_, press)) return 1;
  if (!TakesInput()) return 1;
  if (TControl* focused = form_.ActiveControl(); focused && focused->CanFocus()) ControlKey(*focused);
  return 1;
}

void FormWindow::ControlKey(TControl& control) {
  if (auto* memo = dynamic_cast<TMemo*>(&control)) MemoKey(*memo);
  else if (dynamic_cast<TEdit*>(&control) && Fl::event_length() > 0 && !Fl::event_state(FL_CTRL | FL_ALT))
    DispatchText(form_, Fl::event_text());
}

void FormWindow::MemoKey(const TMemo& memo) {
  ScrollBarLayout bar;
  BarOf(memo, bar);
  const int top = TopLine(memo);
  const bool ctrl = Fl::event_state(FL_CTRL);
  switch (Fl::event_key()) {
    // The targets may lie outside the text, such as -1 from the first line; Scroll clamps them.
    case FL_Up: Scroll(memo, top - 1); break;
    case FL_Down: Scroll(memo, top + 1); break;
    case FL_Page_Up: Scroll(memo, top - bar.VisibleLines); break;
    case FL_Page_Down: Scroll(memo, top + bar.VisibleLines); break;
    case FL_Home:
      if (ctrl) Scroll(memo, 0);
      break;
    case FL_End:
      if (ctrl) Scroll(memo, bar.MaxTop());
      break;
    default: break;
  }
}

int FormWindow::HandlePush() {
  if (!TakesInput()) return 1;
  const int x = Fl::event_x(), y = Fl::event_y();
  TControl* control = ControlAt(x, y);
  if (!control) return 1;
  // The bar lies within the control's rectangle, so it has to be tried before the list box takes
  // the point for an item.
  if (PushScrollBar(*control, x, y)) return 1;
  if (auto* list = dynamic_cast<TListBox*>(control)) {
    int lx = 0, ly = 0;
    WindowPosition(*list, lx, ly);
    const int index = ListLayout(*list, lx, ly, list->Width(), list->Height()).ItemAt(x, y, TopLine(*list));
    DispatchItemClick(*list, index, Fl::event_clicks() > 0);
    return 1;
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

bool FormWindow::PushScrollBar(const TControl& control, int x, int y) {
  ScrollBarLayout bar;
  if (!BarOf(control, bar)) return false;
  const int top = TopLine(control);
  const ScrollBarLayout::Part part = bar.HitTest(x, y, top);
  if (part == ScrollBarLayout::Part::Nowhere) return false;
  // A push on a bar that cannot scroll still counts as handled, so it does not fall through to an
  // item or a click.
  if (!bar.Scrolls() || !ControlPainter::EnabledInForm(control)) return true;
  scrollHeld_ = &control;
  scrollPart_ = part;
  switch (part) {
    case ScrollBarLayout::Part::LineUp: Scroll(control, top - 1); break;
    case ScrollBarLayout::Part::LineDown: Scroll(control, top + 1); break;
    case ScrollBarLayout::Part::PageUp: Scroll(control, top - bar.VisibleLines); break;
    case ScrollBarLayout::Part::PageDown: Scroll(control, top + bar.VisibleLines); break;
    case ScrollBarLayout::Part::Thumb: {
      int thumbY = 0, thumbH = 0;
      bar.Thumb(top, thumbY, thumbH);
      // Remembers where in the thumb the mouse took hold. Taken at 46 with the thumb at 40 the
      // grab is 6, and dragging to 66 asks for the thumb at 60, so it does not jump under the
      // pointer.
      thumbGrab_ = y - thumbY;
      break;
    }
    default: break;
  }
  DamageControl(control);
  return true;
}

int FormWindow::HandleDrag() {
  const int x = Fl::event_x(), y = Fl::event_y();
  if (pressed_) {
    const bool inside = Contains(*pressed_, x, y);
    // Repaints only when the pointer crosses the button's border. The press itself lasts while the
    // pointer is outside, so coming back pushes the button in again.
    if (inside != pressedInside_) {
      pressedInside_ = inside;
      DamageControl(*pressed_);
    }
  } else if (scrollHeld_ && scrollPart_ == ScrollBarLayout::Part::Thumb) {
    ScrollBarLayout bar;
    if (BarOf(*scrollHeld_, bar)) Scroll(*scrollHeld_, bar.TopForThumb(y - thumbGrab_));
  }
  return 1;
}

int FormWindow::HandleRelease() {
  if (scrollHeld_) {
    const TControl* held = scrollHeld_;
    scrollHeld_ = nullptr;
    scrollPart_ = ScrollBarLayout::Part::Nowhere;
    DamageControl(*held);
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
  // The wheel scrolls the control under the pointer, not the focused one.
  const TControl* control = ControlAt(Fl::event_x(), Fl::event_y());
  ScrollBarLayout bar;
  if (control && BarOf(*control, bar) && ControlPainter::EnabledInForm(*control))
    Scroll(*control, TopLine(*control) + kWheelLines * Fl::event_dy());
  return 1;
}

// Returns false, leaving bar untouched, for controls that are neither memo nor list box. True does
// not mean the bar is visible or can scroll; callers test that where it matters.
bool FormWindow::BarOf(const TControl& control, ScrollBarLayout& bar) const {
  int x = 0, y = 0;
  WindowPosition(control, x, y);
  if (auto* memo = dynamic_cast<const TMemo*>(&control)) bar = MemoLayout(*memo, x, y, memo->Width(), memo->Height()).Bar;
  else if (auto* list = dynamic_cast<const TListBox*>(&control)) bar = ListLayout(*list, x, y, list->Width(), list->Height()).Bar;
  else return false;
  return true;
}

int FormWindow::TopLine(const TControl& control) const {
  const auto it = top_.find(&control);
  // A control that has not been scrolled has no entry and starts at its first line.
  return it == top_.end() ? 0 : it->second;
}

void FormWindow::Scroll(const TControl& control, int top) {
  ScrollBarLayout bar;
  if (!BarOf(control, bar)) return;
  top = bar.ClampTop(top);
  // A scroll that ends where it began, as at either end of the text, causes no repaint.
  if (top == TopLine(control)) return;
  top_[&control] = top;
  DamageControl(control);
}

void FormWindow::FollowSelection(const TListBox& list) {
  const int index = list.ItemIndex();
  const auto seen = listIndex_.find(&list);
  // Follows only a changed selection. Without this test any other change to the list would pull it
  // back to the selected row after the user had scrolled away.
  if (seen != listIndex_.end() && seen->second == index) return;
  listIndex_[&list] = index;
  ScrollBarLayout bar;
  BarOf(list, bar);
  // Moves just far enough to show the row: with top 0 and 10 visible lines, selecting index 12
  // gives top 3, which shows rows 3 to 12. The value is stored without a repaint, since
  // ControlChanged redraws the whole window afterwards.
  const int top = TopLine(list);
  // New items come with no selection and are shown from the first.
  if (index < 0) top_[&list] = 0;
  else if (index < top) top_[&list] = index;
  else if (index >= top + bar.VisibleLines) top_[&list] = bar.ClampTop(index - bar.VisibleLines + 1);
}
