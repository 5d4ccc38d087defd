#pragma once
// Paints one control of a form in the classic dialog look, from the control's state and what the
// window adds to it (focus, a button held down, how far a memo is scrolled).
#include <functional>

#include "platform/fltk/ScrollBarLayout.h"

class TControl;
class TButton;
class TBitBtn;
class TEdit;
class TMemo;
class TCheckBox;
class TRadioButton;
class TGroupBox;
class TPanel;
class TImage;
class TGauge;
class TLabel;
class TListBox;
class TForm;

struct PaintState {
  // The control with the keyboard focus; null when none, or when the window is not the active one.
  const TControl* Focused = nullptr;
  // A button, check box or radio button held down by the mouse while the pointer is over it.
  const TControl* Pressed = nullptr;
  // The scroll-bar part held down, and the memo or list box it belongs to.
  const TControl* ScrollHeld = nullptr;
  ScrollBarLayout::Part ScrollPart = ScrollBarLayout::Part::Nowhere;
  // The first line a memo or list box shows.
  std::function<int(const TControl&)> TopLine;
};

class ControlPainter {
 public:
  ControlPainter(const TForm& form, const PaintState& state) : form_(form), state_(state) {}
  // Paints the control's own rectangle, at x, y in window coordinates; the caller clips.
  void Paint(const TControl& control, int x, int y) const;
  // Controls drawn on their parent's surface (pictures, gauges, labels), beneath the windowed ones.
  static bool IsGraphic(const TControl& control);
  // Enabled together with every parent below the form.
  static bool EnabledInForm(const TControl& control);

 private:
  void PaintButton(const TButton& button, int x, int y) const;
  void PaintEdit(const TEdit& edit, int x, int y) const;
  void PaintMemo(const TMemo& memo, int x, int y) const;
  void PaintListBox(const TListBox& list, int x, int y) const;
  void PaintScrollBar(const TControl& owner, const ScrollBarLayout& bar, int top) const;
  void PaintLabel(const TLabel& label, int x, int y) const;
  void PaintCheckBox(const TCheckBox& box, int x, int y) const;
  void PaintRadioButton(const TRadioButton& radio, int x, int y) const;
  void PaintGroupBox(const TGroupBox& group, int x, int y) const;
  void PaintPanel(const TPanel& panel, int x, int y) const;
  void PaintImage(const TImage& image, int x, int y) const;
  void PaintGauge(const TGauge& gauge, int x, int y) const;
  // The caption of a check box or radio button beside its mark, with the focus frame around it.
  void PaintMarkCaption(const TControl& control, int x, int y) const;
  // The button that shows the default frame: the focused button, else the form's default one.
  bool Framed(const TButton& button) const;

  const TForm& form_;
  const PaintState& state_;
};
