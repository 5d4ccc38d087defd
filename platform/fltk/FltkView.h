#pragma once
// The view of real windows, over FLTK: a window per form that paints the form's controls in the
// classic dialog look, message boxes of its own, and the toolkit's event loop turned by the
// framework one wait at a time.
#include <memory>
#include <string>

#include "platform/vcl/View.h"

class FormWindow;

class FltkView : public ViewBackend {
 public:
  // Null with the reason when there is no display to open.
  static std::unique_ptr<FltkView> Open(std::string& whyNot);
  ~FltkView() override;

  void FormCreated(TForm& form) override;
  void FormDestroying(TForm& form) override;
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void ControlChanged(TControl& control) override;
  void FocusChanged(TForm& form) override;
  void RedrawNow(TControl& control) override;
  void HandleMessage() override;
  int ShowMessageBox(const TMessageBox& box) override;
  TScreenSize ScreenSize() override;

 private:
  FltkView() = default;
  static FormWindow* WindowOf(const TControl& control);
  // The keyboard focus goes back to the form that takes input once a window above it is gone.
  static void FocusActiveForm();
};
