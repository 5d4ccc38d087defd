#pragma once
// Paints one control of a form in the classic dialog look, from the control's state and what the
// window adds to it (focus, a button held down, how far a memo is scrolled).
#include <functional>

#include "platform/fltk/MemoLayout.h"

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
class TForm;

struct PaintState {
  // The control with the keyboard focus; null when none, or when the window is not the active one.
  const TControl* Focused = nullptr;
  // A button, check box or radio button held down by the mouse while the pointer is over it.
  const TControl* Pressed = nullptr;
  // The scroll-bar part held down, and the memo it belongs to.
  const TMemo* ScrollMemo = nullptr;
  MemoLayout::Part ScrollPart = MemoLayout::Part::Nowhere;
  // The first line a memo shows.
  std::function<int(const TMemo&)> MemoTop;
  // The caret of an edit box that takes typing (a byte offset into its text).
  std::function<size_t(const TEdit&)> EditCaret;
};

class ControlPainter {
 public:
  ControlPainter(const TForm& form, const PaintState& state) : form_(form), state_(state) {}
  // Paints the control's own rectangle, at x, y in window coordinates; the caller clips.
  void Paint(const TControl& control, int x, int y) const;
  // Controls drawn on their parent's surface (pictures, gauges), beneath the windowed ones.
  static bool IsGraphic(const TControl& control);
  // Enabled together with every parent below the form.
  static bool EnabledInForm(const TControl& control);

 private:
  void PaintButton(const TButton& button, int x, int y) const;
  void PaintEdit(const TEdit& edit, int x, int y) const;
  void PaintMemo(const TMemo& memo, int x, int y) const;
  void PaintScrollBar(const TMemo& memo, const MemoLayout& layout, int top) const;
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
