#pragma once
// The view of real Windows windows: one top-level window per form with a child window per control,
// a hidden application window that owns them and names the program on the taskbar, and message
// boxes of the framework's own. Every key goes to the framework's dispatcher before any control
// sees it, so the keyboard rules are those of platform/vcl/Input.h and nothing of the system's
// dialog manager.
#include <memory>
#include <string>

#include "platform/vcl/View.h"

class WinView : public ViewBackend {
 public:
  // Null with the reason when the window classes cannot be registered.
  static std::unique_ptr<WinView> Open(std::string& whyNot);
  ~WinView() override;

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
  WinView() = default;
};
