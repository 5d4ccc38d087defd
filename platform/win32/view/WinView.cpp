#include "platform/win32/view/WinView.h"

// The framework's headers come before <windows.h> (through Gdi.h), whose macros rename
// CreateWindow and the character-set constants.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/view/Gdi.h"
#include "platform/win32/view/ViewWindows.h"

#include <algorithm>
#include <cstdio>

using namespace winview;

namespace {

constexpr wchar_t kAppClass[] = L"SetupApplication";

HWND appWindow = nullptr;
bool appWindowShown = false;

// Runs what a window procedure hands to the framework; a failure goes to the default error
// handler, so that no exception ever crosses into the system's code.
template <class F>
void Guard(F&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    try {
      if (Application) Application->HandleException(error);
    } catch (...) {
    }
  } catch (...) {
  }
}

LRESULT CALLBACK AppProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The application window only names the program; closing it from the taskbar closes the main form.
  if (message == WM_CLOSE) {
    if (Application && Application->MainForm()) Guard([] { DispatchClose(*Application->MainForm()); });
    return 0;
  }
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) return 0;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }
bool IsMouseMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

}  // namespace

namespace winview {

HWND ApplicationWindow() {
  if (!appWindow) return nullptr;
  // The title is known once the application object exists; the window shows with no size, so
  // that it names the program on the taskbar and is never seen.
  if (Application) {
    const std::wstring title = gdi::WideText(Application->Title(), DEFAULT_CHARSET);
    wchar_t current[256] = L"";
    GetWindowTextW(appWindow, current, 256);
    if (title != current) SetWindowTextW(appWindow, title.c_str());
    if (!appWindowShown) {
      appWindowShown = true;
      ShowWindow(appWindow, SW_SHOWNOACTIVATE);
    }
  }
  return appWindow;
}

const ClassLook& ProgramLook() {
  static const ClassLook look{
      LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)),
      HICON(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                       GetSystemMetrics(SM_CYSMICON), LR_SHARED)),
      LoadCursorW(nullptr, MAKEINTRESOURCEW(32512))};
  return look;
}

bool KeyPressOf(const MSG& msg, TKeyPress& press) {
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  if (!down) return false;
  press = TKeyPress();
  switch (msg.wParam) {
    case VK_RETURN: press.Key = TKey::Enter; break;
    case VK_ESCAPE: press.Key = TKey::Escape; break;
    case VK_TAB: press.Key = TKey::Tab; break;
    case VK_SPACE: press.Key = TKey::Space; break;
    case VK_LEFT: press.Key = TKey::Left; break;
    case VK_RIGHT: press.Key = TKey::Right; break;
    case VK_UP: press.Key = TKey::Up; break;
    case VK_DOWN: press.Key = TKey::Down; break;
    case VK_F4: press.Key = TKey::F4; break;
    case VK_BACK: press.Key = TKey::Backspace; break;
    case VK_DELETE: press.Key = TKey::Delete; break;
    case VK_HOME: press.Key = TKey::Home; break;
    case VK_END: press.Key = TKey::End; break;
    default:
      if ((msg.wParam >= 'A' && msg.wParam <= 'Z') || (msg.wParam >= '0' && msg.wParam <= '9')) {
        press.Key = TKey::Character;
        press.Character = char(msg.wParam);
        break;
      }
      return false;
  }
  press.Shift = GetKeyState(VK_SHIFT) < 0;
  press.Ctrl = GetKeyState(VK_CONTROL) < 0;
  press.Alt = msg.message == WM_SYSKEYDOWN ? (msg.lParam & (1 << 29)) != 0 : GetKeyState(VK_MENU) < 0;
  return true;
}

void GuardAction(const std::function<void()>& action) { Guard(action); }

void ActivateTopForm() {
  if (!Application) return;
  TForm* top = Application->ActiveForm();
  if (!top) return;
  auto* window = static_cast<FormWindow*>(top->ViewHandle);
  if (!window || !IsWindowVisible(window->Handle()) || !IsWindowEnabled(window->Handle())) return;
  if (GetActiveWindow() != window->Handle()) {
    SetForegroundWindow(window->Handle());
    SetActiveWindow(window->Handle());
  }
}

}  // namespace winview

std::unique_ptr<WinView> WinView::Open(std::string& whyNot) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // A long copy runs with no message loop; the system must not grey the window as not responding.
  if (HMODULE user = GetModuleHandleW(L"user32.dll"))
    if (auto disable = reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(user, "DisableProcessWindowsGhosting"))))
      disable();
  WNDCLASSEXW app{};
  app.cbSize = sizeof app;
  app.lpfnWndProc = AppProc;
  app.hInstance = instance;
  app.hIcon = ProgramLook().Icon;
  app.hIconSm = ProgramLook().SmallIcon;
  app.hCursor = ProgramLook().Arrow;
  app.lpszClassName = kAppClass;
  if (!RegisterClassOnce(app) || !RegisterWindowClasses(instance)) {
    whyNot = "the window classes cannot be registered";
    return nullptr;
  }
  // No size, and far outside the screen: it names the program on the taskbar and is never drawn.
  appWindow = CreateWindowExW(0, kAppClass, L"", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, -32000, -32000, 0, 0,
                              nullptr, nullptr, instance, nullptr);
  if (!appWindow) {
    whyNot = "the application window cannot be created";
    return nullptr;
  }
  return std::unique_ptr<WinView>(new WinView());
}

std::unique_ptr<ViewBackend> OpenNativeView(std::string& whyNot) { return WinView::Open(whyNot); }

WinView::~WinView() {
  // Windows of forms that outlive the view are closed with it.
  if (Application)
    for (TForm* form : Application->Forms())
      if (form->ViewHandle) FormDestroying(*form);
  if (appWindow) DestroyWindow(appWindow);
  appWindow = nullptr;
  appWindowShown = false;
}

void WinView::FormCreated(TForm& form) {
  if (!form.ViewHandle) form.ViewHandle = new FormWindow(form, ApplicationWindow());
}

void WinView::FormDestroying(TForm& form) {
  delete static_cast<FormWindow*>(form.ViewHandle);
  form.ViewHandle = nullptr;
}

void WinView::ShowForm(TForm& form) {
  if (auto* window = static_cast<FormWindow*>(form.ViewHandle)) window->Show();
}

void WinView::HideForm(TForm& form) {
  auto* window = static_cast<FormWindow*>(form.ViewHandle);
  if (!window || !IsWindowVisible(window->Handle())) return;
  window->Hide();
  ActivateTopForm();
}

void WinView::ControlChanged(TControl& control) {
  TForm* form = control.Form();
  auto* window = form ? static_cast<FormWindow*>(form->ViewHandle) : nullptr;
  if (!window) return;
  if (!window->Handle()) return;  // not shown yet: its windows are made from the model then
  if (&control == form) {
    const bool wasEnabled = IsWindowEnabled(window->Handle());
    window->SyncForm();
    if (!wasEnabled && form->Enabled()) ActivateTopForm();
  } else {
    window->SyncControl(control);
  }
}

void WinView::FocusChanged(TForm& form) {
  if (auto* window = static_cast<FormWindow*>(form.ViewHandle)) window->FocusChanged();
}

void WinView::RedrawNow(TControl& control) {
  TForm* form = control.Form();
  auto* window = form ? static_cast<FormWindow*>(form->ViewHandle) : nullptr;
  if (!window || !IsWindowVisible(window->Handle())) return;
  window->SyncControl(control);
  if (auto* own = static_cast<ControlWindow*>(control.ViewHandle))
    RedrawWindow(own->Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // What else waits to be painted in the window (a line added to the memo, say) goes with it.
  RedrawWindow(window->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void WinView::HandleMessage() {
  MSG msg;
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0) {
    // Someone asked the thread to quit: the application's loop ends too.
    if (Application) Application->Terminate();
    PostQuitMessage(int(msg.wParam));
    return;
  }
  if (got < 0) return;
  RouteMessage(msg);
}

namespace winview {

void RouteMessage(MSG& msg) {
  if (IsKeyMessage(msg.message)) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (FormWindow* window = FormWindow::Of(root)) {
      if (window->Key(msg)) return;
    } else if (BoxWindow* box = BoxWindow::Of(root)) {
      box->Key(msg);
      return;
    }
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool IsInputMessage(UINT message) { return IsKeyMessage(message) || IsMouseMessage(message); }

}  // namespace winview

int WinView::ShowMessageBox(const TMessageBox& box) {
  int result = mrNone;
  {
    BoxWindow window(box, ApplicationWindow());
    result = window.Run();
  }
  ActivateTopForm();
  return result;
}

TScreenSize WinView::ScreenSize() {
  RECT area{0, 0, 0, 0};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    area.right = GetSystemMetrics(SM_CXSCREEN);
    area.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  return {int(area.right - area.left), int(area.bottom - area.top)};
}
