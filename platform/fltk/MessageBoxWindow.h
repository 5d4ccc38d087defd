#pragma once
// The framework's message box as a window of its own: an icon of its type, the text broken into
// lines, and a row of buttons centred beneath. Run shows it centred on the screen and waits for
// an answer.
#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"

class MessageBoxWindow : public Fl_Double_Window {
 public:
  explicit MessageBoxWindow(const TMessageBox& box);
  // Shows the box over every window and runs the toolkit's loop until a button is pressed; the
  // modal result of that button.
  int Run();

  void draw() override;
  int handle(int event) override;

 private:
  struct Button {
    TMsgDlgBtn Kind;
    int X = 0, Y = 0;
  };
  static void CloseRequested(Fl_Widget* widget, void* data);
  // Esc and the close box: Cancel when there is such a button, the only button when there is
  // one; otherwise nothing.
  void Dismiss();
  void Press(size_t index);
  int ButtonAt(int x, int y) const;

  TMessageBox box_;
  std::vector<std::string> lines_;  // UTF-8
  std::string title_;
  std::vector<Button> buttons_;
  int textX_ = 0, textY_ = 0;
  size_t focused_ = 0;
  int held_ = -1;
  bool heldInside_ = false;
  int result_ = 0;
};
