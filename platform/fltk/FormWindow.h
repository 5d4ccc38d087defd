#pragma once
// The window of one form: it paints every control of the form itself and turns the user's keys,
// clicks and close requests into the framework's input calls. The toolkit's own focus, keyboard
// navigation and shortcuts take no part.
#include <FL/Fl_Double_Window.H>

#include <map>
#include <string>

#include "platform/fltk/ScrollBarLayout.h"

class TControl;
class TForm;
class TListBox;
class TMemo;
class TWinControl;
class ControlPainter;

class FormWindow : public Fl_Double_Window {
 public:
  explicit FormWindow(TForm& form);
  ~FormWindow() override;
  TForm& Form() const { return form_; }

  // Takes over the form's caption, client size and icon.
  void SyncWithForm();
  // Something the control shows changed: repaint when the loop next runs.
  void ControlChanged(const TControl& control);
  // Marks the control's rectangle for painting (Fl::flush paints it).
  void DamageControl(const TControl& control);

  // The control's top-left corner in the form's client area.
  static void WindowPosition(const TControl& control, int& x, int& y);

  void draw() override;
  int handle(int event) override;

 private:
  static void CloseRequested(Fl_Widget* widget, void* data);
  void PaintChildren(const ControlPainter& painter, const TWinControl& parent, int x, int y);
  TControl* ControlAt(int x, int y) const;
  TControl* ControlAtIn(const TWinControl& parent, int originX, int originY, int x, int y) const;
  bool TakesInput() const;

  int HandleKey();
  // A key that the framework left to the focused control: typing, or moving in a memo.
  void ControlKey(TControl& control);
  void MemoKey(const TMemo& memo);
  int HandlePush();
  // A press on the scroll bar of a memo or list box; false when the point is elsewhere.
  bool PushScrollBar(const TControl& control, int x, int y);
  int HandleDrag();
  int HandleRelease();
  int HandleWheel();

  // The scroll bar of a memo or list box, in window coordinates; false for other controls.
  bool BarOf(const TControl& control, ScrollBarLayout& bar) const;
  int TopLine(const TControl& control) const;
  void Scroll(const TControl& control, int top);
  // Brings a list's newly selected item into view.
  void FollowSelection(const TListBox& list);

  TForm& form_;
  std::string title_;
  std::string iconLabel_;
  const void* iconGraphic_ = nullptr;
  // The button, check box or radio button held down by the mouse, and whether the pointer is over it.
  TControl* pressed_ = nullptr;
  bool pressedInside_ = false;
  // The scroll-bar part held down, and for the thumb where it was taken.
  const TControl* scrollHeld_ = nullptr;
  ScrollBarLayout::Part scrollPart_ = ScrollBarLayout::Part::Nowhere;
  int thumbGrab_ = 0;
  // The first line that each memo and list box shows, and the selection of each list last seen.
  std::map<const TControl*, int> top_;
  std::map<const TListBox*, int> listIndex_;
};
