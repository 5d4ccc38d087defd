#pragma once
// The view for tests: no windows and no display. A test writes a script of what the user does
// (keys, clicks, the close box, answers to message boxes, any code of its own); every turn of a
// message loop plays the next step on the form that takes input at that moment, so steps reach
// modal forms as they open. What the program showed is kept for the test to read.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/View.h"

// Thrown by a message loop that waits for input when the script has no step left. It is no
// Exception, so the framework's error handling lets it through to the test.
struct HeadlessScriptEnded {};
// A step that cannot be played (no form takes input, no control of that name); no Exception either.
struct HeadlessScriptError {
  std::string Message;
};

class HeadlessView : public ViewBackend {
 public:
  // Installs itself as the program's view, and uninstalls itself when destroyed.
  HeadlessView();
  ~HeadlessView() override;

  // The script. Key takes one key or several separated by spaces ("Tab Tab Enter"); Click names a
  // control of the form that takes input; Answer is the button pressed in the next message box
  // (a message box without an answer waiting gets its first button).
  HeadlessView& Key(const std::string& keys);
  HeadlessView& Click(const std::string& controlName);
  HeadlessView& CloseBox();
  // Text typed into the focused control, in UTF-8.
  HeadlessView& Type(const std::string& utf8);
  // A click or a double click on the item of that text in a list box of the form that takes input.
  HeadlessView& ClickItem(const std::string& listName, const std::string& item);
  HeadlessView& DoubleClickItem(const std::string& listName, const std::string& item);
  HeadlessView& Answer(int modalResult);
  HeadlessView& Then(std::function<void()> step);
  size_t PendingSteps() const { return script_.size(); }

  // Runs the application's message loop: true when the main form closed, false when the script
  // ran out first (the forms are left as they were).
  bool Run();

  // Input now, outside any loop, to the form that takes input.
  bool PressKey(const std::string& key);
  void ClickNow(const std::string& controlName);
  bool TypeNow(const std::string& utf8);
  void ClickItemNow(const std::string& listName, const std::string& item, bool doubleClick);

  struct ShownBox {
    TMessageBox Box;
    int Answer = 0;
  };
  const std::vector<ShownBox>& MessageBoxes() const { return boxes_; }
  // "create Form2", "show Form2", "hide Form3", "box Error: text", "redraw G1", "type text to Form2",
  // "click Form.List item text", "double-click Form.List item text", in order.
  const std::vector<std::string>& Log() const { return log_; }
  int RedrawCount(const TControl& control) const;
  // Called when a form becomes visible, and at each synchronous redraw.
  std::function<void(TForm&)> OnFormShown;
  // Called when a message box opens, before the script is asked: a result other than mrNone
  // answers the box.
  std::function<int(const TMessageBox&)> OnMessageBox;
  std::function<void(TControl&)> OnRedraw;

  void FormCreated(TForm& form) override;
  void FormDestroying(TForm& form) override;
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void ControlChanged(TControl&) override {}
  void FocusChanged(TForm&) override {}
  void RedrawNow(TControl& control) override;
  void HandleMessage() override;
  int ShowMessageBox(const TMessageBox& box) override;
  TScreenSize ScreenSize() override { return {1024, 768}; }

 private:
  struct Step {
    enum { Key, Click, Close, Answer, Code, Typing, ItemClick } Kind;
    std::string Text;
    int Result = 0;
    std::function<void()> Code_;
    std::string Item;  // of an item click; Result is 1 for a double click
  };
  TForm& InputForm(const std::string& step) const;
  [[noreturn]] static void Fail(const std::string& message);
  std::deque<Step> script_;
  std::vector<ShownBox> boxes_;
  std::vector<std::string> log_;
  std::map<const TControl*, int> redraws_;
};
