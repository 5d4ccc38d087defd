#pragma once
// The windows of the Windows view: a form's top-level window with its controls' child windows,
// and the framework's message box. Include after the framework's headers (see Gdi.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Input.h"
#include "platform/win32/view/Gdi.h"

class TControl;
class TForm;
class TButton;

namespace winview {

enum class Kind { PushButton, BitButton, CheckBox, RadioButton, GroupBox, Edit, Memo, ListBox, Label, Panel, Image, Gauge };

// The child window of one control. Our own classes (panel, picture, gauge) paint the model; the
// system's (button, edit, list box, static) are subclassed so that keys and focus reach the
// framework first.
struct ControlWindow {
  TControl* Control = nullptr;
  HWND Handle = nullptr;
  Kind Type = Kind::Label;
  WNDPROC Original = nullptr;
  // What the window shows now, so that a change of something else does not reset it (a memo's
  // scroll position, a list's items).
  std::wstring Text;
  std::vector<std::wstring> Items;
  HFONT Font = nullptr;
  bool Framed = false;
};

class FormWindow {
 public:
  FormWindow(TForm& form, HWND owner);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;
  static FormWindow* Of(HWND hwnd);

  // Null until the form is first shown.
  HWND Handle() const { return handle_; }
  TForm& Form() const { return form_; }
  void Show();
  void Hide();
  // Caption, client size, enabled state, icon.
  void SyncForm();
  // The control's window, and for a container those of everything inside it.
  void SyncControl(TControl& control);
  void FocusChanged();
  // A key message for this window or one of its controls: true when it has been dealt with here
  // and must not be dispatched.
  bool Key(MSG& msg);

  LRESULT Procedure(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ControlProcedure(ControlWindow& control, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Create();
  RECT ScreenRect() const;
  void CreateControls();
  void CreateControl(TControl& control);
  // A window just made (FRESH) has never been drawn: it is drawn whole when the form is shown.
  void SyncOne(ControlWindow& window, bool fresh = false);
  void UpdateFrames();
  bool Framed(const TButton& button) const;
  HWND FocusTarget() const;
  void PaintBitButton(const DRAWITEMSTRUCT& item);
  void PaintListItem(const DRAWITEMSTRUCT& item);
  LRESULT ControlColor(HDC dc, HWND child);
  DWORD Style() const;
  DWORD ExStyle() const;

  TForm& form_;
  HWND owner_ = nullptr;
  HWND handle_ = nullptr;
  std::vector<std::unique_ptr<ControlWindow>> controls_;
  std::wstring caption_;
  const void* iconGraphic_ = nullptr;
  HICON icon_ = nullptr;
};

// The framework's message box: an icon of its type, the text, a row of buttons; Run shows it over
// every window and waits for an answer.
class BoxWindow {
 public:
  BoxWindow(const TMessageBox& box, HWND owner);
  ~BoxWindow();
  BoxWindow(const BoxWindow&) = delete;
  BoxWindow& operator=(const BoxWindow&) = delete;
  static BoxWindow* Of(HWND hwnd);
  int Run();
  void Key(const MSG& msg);
  LRESULT Procedure(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ButtonProcedure(size_t index, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Press(size_t index);
  // Esc and the close box: Cancel, else No, else the only button; otherwise nothing.
  void Dismiss();
  void Focus(size_t index);
  void Paint(HDC dc);

  TMessageBox box_;
  HWND handle_ = nullptr;
  std::vector<HWND> buttons_;
  std::vector<WNDPROC> originals_;
  std::vector<std::wstring> lines_;
  int textX_ = 0, textY_ = 0, lineHeight_ = 13;
  size_t focused_ = 0;
  int result_ = 0;
};

// Registers a class, or finds it registered by an earlier view of this process.
bool RegisterClassOnce(const WNDCLASSEXW& windowClass);
bool RegisterWindowClasses(HINSTANCE instance);
// The hidden window that owns every form and names the program on the taskbar.
HWND ApplicationWindow();
// What the window classes share, looked up once: a class given no small icon would make a copy
// of its own from the resource, and every look-up of the arrow costs a call of the system.
struct ClassLook {
  HICON Icon;
  HICON SmallIcon;
  HCURSOR Arrow;
};
const ClassLook& ProgramLook();
// The framework's name of a key message; false for a key it cannot name.
bool KeyPressOf(const MSG& msg, TKeyPress& press);
// Dispatches a message as the program's loops do: keys to the framework first.
void RouteMessage(MSG& msg);
bool IsInputMessage(UINT message);
// The form that takes input is made the active window (after a window above it has gone).
void ActivateTopForm();
void GuardAction(const std::function<void()>& action);

}  // namespace winview
