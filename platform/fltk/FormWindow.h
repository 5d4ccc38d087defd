#pragma once
// The window of one form: it paints every control of the form itself and turns the user's keys,
// clicks and close requests into the framework's input calls. The toolkit's own focus, keyboard
// navigation and shortcuts take no part.
#include <FL/Fl_Double_Window.H>

#include <map>
#include <string>

#include "platform/fltk/MemoLayout.h"

class TControl;
class TEdit;
class TForm;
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
  // A key that the framework left to the focused control.
  void ControlKey(TControl& control);
  void MemoKey(const TMemo& memo);
  void EditKey(TEdit& edit);
  int HandlePush();
  int HandleDrag();
  int HandleRelease();
  int HandleWheel();

  MemoLayout LayoutOf(const TMemo& memo) const;
  int MemoTop(const TMemo& memo) const;
  void ScrollMemo(const TMemo& memo, int top);
  size_t EditCaret(const TEdit& edit) const;

  TForm& form_;
  std::string title_;
  std::string iconLabel_;
  const void* iconGraphic_ = nullptr;
  // The button, check box or radio button held down by the mouse, and whether the pointer is over it.
  TControl* pressed_ = nullptr;
  bool pressedInside_ = false;
  // The scroll-bar part held down, and for the thumb where it was taken.
  const TMemo* scrollMemo_ = nullptr;
  MemoLayout::Part scrollPart_ = MemoLayout::Part::Nowhere;
  int thumbGrab_ = 0;
  std::map<const TMemo*, int> memoTop_;
  std::map<const TEdit*, size_t> editCaret_;
};
