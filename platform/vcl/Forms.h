#pragma once
// Forms (windows built from layouts) and the application object with its message loop and its
// default error handler.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

// Results of a modal form; a button hands its own to its form when pressed.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TPosition { poDesigned, poDefault, poScreenCenter };

class TForm : public TWinControl {
 public:
  static constexpr char kClassName[] = "TForm";
  TForm();
  ~TForm() override;
  const char* ClassName() const override { return kClassName; }
  TForm* Form() const override { return const_cast<TForm*>(this); }
  bool HasCaption() const override { return true; }
  bool InTabList() const override { return false; }

  // The size of the client area; a form's Width and Height are those of its client area, and
  // Left and Top place the client area on the screen.
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  TBorderIcons BorderIcons() const { return borderIcons_; }
  TPosition Position() const { return position_; }
  // The window's icon; empty for the view's default.
  const TPicture& Icon() const { return icon_; }

  // Show: the show event runs (a failure in it goes to the default error handler), the window
  // is centred when Position says so, becomes visible and on top, and the focus goes to the
  // active control or to the first control in the tab order.
  void Show();
  void Hide();
  void SetVisible(bool visible) override;
  // A modal form takes Cancel as its modal result; any other form is hidden, and closing the
  // main form ends the application's message loop.
  void Close();
  // Shows the form with every other window disabled and runs a message loop until a modal
  // result is set (Cancel when the application is told to end); hides the form and returns it.
  // Raises EInvalidOperation for a form that is visible already.
  int ShowModal();
  bool Modal() const { return modal_; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }

  // The control with the keyboard focus, or null.
  TControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TControl* control);
  // The first control that can take the focus, in the tab order; null when there is none.
  TControl* FirstTabStop() const;

  // The control of that name anywhere in the form, or null.
  TControl* FindComponent(const std::string& name) const;
  // The control of that name and class; raises Exception when there is none, so that a form
  // finds its controls once, in its constructor, and never works with a missing one.
  template <class T>
  T* Control(const std::string& name) const {
    T* found = dynamic_cast<T*>(FindComponent(name));
    if (!found) MissingControl(name, T::kClassName);
    return found;
  }

  // A handler of the form class, registered under its name, or null.
  const TNotifyEvent* FindHandler(const std::string& name) const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  // Runs the create event once the form is built; the application calls it after construction.
  // A failure goes to the default error handler and creation goes on.
  void AfterConstruction();

  bool SetProperty(const std::string& name, const TLayoutValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;
  // Resolves ActiveControl of the layout once every control exists.
  void FinishLoading();

  // True once the view has been told about the form (it then hears about every change).
  bool HasWindow() const { return hasWindow_; }
  // Tells the view about the form if it has not been told yet.
  void CreateWindow();

 protected:
  // A form class binds its handlers by name before it loads its layout.
  void RegisterHandler(const std::string& name, TNotifyEvent handler);

 private:
  [[noreturn]] void MissingControl(const std::string& name, const char* className) const;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = poDesigned;
  TPicture icon_;
  bool modal_ = false;
  int modalResult_ = mrNone;
  TControl* activeControl_ = nullptr;
  std::string activeControlName_;
  std::map<std::string, TNotifyEvent> handlers_;
  bool hasWindow_ = false;
  bool created_ = false;
};

class TApplication {
 public:
  // Becomes the program's Application.
  TApplication();
  // Destroys the forms (their references become null), then leaves COM when Initialize joined it.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Joins COM for this thread as a single-threaded apartment.
  void Initialize();
  // Creates a form, hidden, and sets the reference to it before its create event runs. The first
  // form created becomes the main form. A failure of the constructor reaches the caller.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    T* created = form.get();
    reference = created;
    AddForm(std::move(form), [&reference] { reference = nullptr; });
    created->AfterConstruction();
    if (!mainForm_) mainForm_ = created;
  }
  // Takes over a form that the caller built, as CreateForm does with the forms it builds.
  template <class T>
  T& InsertForm(std::unique_ptr<T> form) {
    T& inserted = *form;
    AddForm(std::move(form), [] {});
    inserted.AfterConstruction();
    if (!mainForm_) mainForm_ = &inserted;
    return inserted;
  }
  // Shows the main form and dispatches messages until it closes.
  void Run();
  // One turn of the message loop: waits for input and dispatches it.
  void HandleMessage();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return mainForm_; }
  const std::vector<TForm*>& Forms() const { return forms_; }
  // The form that takes input: the topmost visible and enabled one.
  TForm* ActiveForm() const;

  // The executable's file name up to its first ".", from GetModuleFileNameA.
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  // The default error handler: the message in a box titled with Title, error icon, one OK button.
  void HandleException(const std::exception& error) { ShowException(error); }
  void ShowException(const std::exception& error);

  // Kept by the forms: the order in which visible windows lie on the screen.
  void BringToFront(TForm& form);
  void Remove(TForm& form);

 private:
  void AddForm(std::unique_ptr<TForm> form, std::function<void()> forget);
  std::vector<std::unique_ptr<TForm>> owned_;
  std::vector<std::function<void()>> forget_;
  std::vector<TForm*> forms_;
  std::vector<TForm*> zOrder_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool comInitialized_ = false;
  std::string title_;
};

// The program's application object; null outside the life of a TApplication.
extern TApplication* Application;

// The default title: the file-name part of the path up to its first ".", every character after
// the first in lower case ("Z:\opt\Setup.ru.exe" gives "Setup").
std::string ApplicationTitleOf(const std::string& moduleFileName);
// The text of the default error box: the message, with a full stop added when its last character
// has a higher code than ".".
std::string ErrorBoxText(const std::string& message);

// Runs an action the user started; a failure that leaves it goes to the default error handler.
void HandleEvent(const std::function<void()>& action);
