// The framework's message box as a window of the Windows view.
#include "platform/vcl/Forms.h"
#include "platform/win32/view/ViewWindows.h"

#include <algorithm>
#include <cctype>

namespace winview {

namespace {

// Shows a modal message box built from plain windows and returns the result of the chosen button.
// The constructor measures the text, works out the client size, centres the window and makes the
// push buttons, whose window procedures it replaces. Run then shows the box and pumps messages
// until Press stores a result. The buttons drop keyboard messages, so Key decides what a key does,
// while mouse clicks come back through WM_COMMAND. The input paths share focused_ and result_, and
// originals_ and buttons_ run in step by button index.
constexpr wchar_t kBoxClass[] = L"SetupMessageBox";
constexpr int kMargin = 11;
constexpr int kIconSize = 32;
constexpr int kIconTextGap = 15;
constexpr int kButtonW = 75, kButtonH = 23, kButtonGap = 6;
constexpr int kTextButtonsGap = 12;
constexpr int kMinWidth = 120;

// Messages sent while CreateWindowExW still runs arrive before the object is tied to the handle;
// Of gives null for them and the system handles them.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (BoxWindow* box = BoxWindow::Of(hwnd)) return box->Procedure(message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The box is found through the parent, because the button's own user data holds its index.
LRESULT CALLBACK BoxButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  BoxWindow* box = BoxWindow::Of(GetParent(hwnd));
  const size_t index = size_t(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return box ? box->ButtonProcedure(index, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterBoxClass() {
  static bool registered = [] {
    WNDCLASSEXW box{};
    box.cbSize = sizeof box;
    box.lpfnWndProc = BoxProc;
    box.hInstance = GetModuleHandleW(nullptr);
    box.hCursor = ProgramLook().Arrow;
    // The system's colour by its number, which the system reads when it erases: a scheme changed
    // later shows too.
    box.hbrBackground = HBRUSH(INT_PTR(COLOR_BTNFACE + 1));
    box.lpszClassName = kBoxClass;
    return RegisterClassOnce(box);
  }();
  return registered;
}

// Null means a box without an icon; the layout and Paint both ask here, so they agree on whether
// room is taken.
const wchar_t* IconOf(TMsgDlgType type) {
  switch (type) {
    // The system's stock icons, by number: hand, exclamation, asterisk, question.
    case mtError: return MAKEINTRESOURCEW(32513);
    case mtWarning: return MAKEINTRESOURCEW(32515);
    case mtInformation: return MAKEINTRESOURCEW(32516);
    case mtConfirmation: return MAKEINTRESOURCEW(32514);
    default: return nullptr;
  }
}

}  // namespace

// The user data of a foreign window could hold anything, so the class name is compared before the
// value is read as a BoxWindow.
BoxWindow* BoxWindow::Of(HWND hwnd) {
  if (!hwnd) return nullptr;
  wchar_t name[32] = L"";
  if (!GetClassNameW(hwnd, name, 32) || wcscmp(name, kBoxClass) != 0) return nullptr;
  return reinterpret_cast<BoxWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

BoxWindow::BoxWindow(const TMessageBox& box, HWND owner) : box_(box) {
  // Run falls back on the first button, so there must be at least one.
  if (box_.Buttons.empty()) box_.Buttons = {mbOK};
  if (!RegisterBoxClass()) throw Exception("Error creating window");
  const TFont font = gdi::DialogFont();
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, gdi::Font(font));
  int textW = 0;
  for (const std::string& line : box_.Lines()) {
    lines_.push_back(gdi::WideText(line, DEFAULT_CHARSET));
    const SIZE size = gdi::TextSize(screen, lines_.back());
    textW = std::max(textW, int(size.cx));
    lineHeight_ = int(size.cy);
  }
  if (lines_.empty()) lineHeight_ = int(gdi::TextSize(screen, L"").cy);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);

  const bool icon = IconOf(box_.Type) != nullptr;
  const int textH = int(lines_.size()) * lineHeight_;
  textX_ = kMargin + (icon ? kIconSize + kIconTextGap : 0);
  // Text lower than the icon is centred beside it: one line of 13 pixels starts at 11 + (32 - 13)
  // / 2 = 20, while three such lines, 39 pixels, start at the margin.
  textY_ = kMargin + (icon && textH < kIconSize ? (kIconSize - textH) / 2 : 0);
  const int contentBottom = std::max(icon ? kMargin + kIconSize : 0, textY_ + textH);
  const int count = int(box_.Buttons.size());
  const int buttonsW = count * kButtonW + (count - 1) * kButtonGap;
  // textX_ already holds the left margin. With an icon and text 200 wide, 58 + 200 + 22 = 280
  // beats two buttons at 156 + 22 = 178 and the minimum of 120.
  const int width = std::max({kMinWidth, textX_ + textW + 2 * kMargin, buttonsW + 2 * kMargin});
  const int buttonsY = contentBottom + kTextButtonsGap;
  const int height = buttonsY + kButtonH + kMargin;

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const int outerW = r.right - r.left, outerH = r.bottom - r.top;
  const int x = area.left + (area.right - area.left - outerW) / 2, y = area.top + (area.bottom - area.top - outerH) / 2;
  handle_ = CreateWindowExW(exStyle, kBoxClass, gdi::WideText(box_.Title, DEFAULT_CHARSET).c_str(), style, x, y, outerW, outerH, owner,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!handle_) throw Exception("Error creating window");
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  int bx = (width - buttonsW) / 2;
  for (size_t i = 0; i < box_.Buttons.size(); ++i) {
    HWND button = CreateWindowExW(0, L"BUTTON", gdi::WideText(CaptionOf(box_.Buttons[i]), DEFAULT_CHARSET).c_str(),
                                  WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, bx, buttonsY, kButtonW, kButtonH, handle_, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SendMessageW(button, WM_SETFONT, WPARAM(gdi::Font(font)), FALSE);
    // The index has to be in place before the procedure is replaced, since BoxButtonProc reads it
    // with its first message.
    SetWindowLongPtrW(button, GWLP_USERDATA, LONG_PTR(i));
    originals_.push_back(reinterpret_cast<WNDPROC>(SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxButtonProc))));
    buttons_.push_back(button);
    bx += kButtonW + kButtonGap;
  }
  SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL | UISF_HIDEFOCUS), 0);
}

BoxWindow::~BoxWindow() {
  // The link goes first: DestroyWindow sends messages of its own, and these must not reach an
  // object that is being destroyed.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
}

int BoxWindow::Run() {
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  Focus(0);
  UpdateWindow(handle_);
  result_ = mrNone;
  MSG msg;
  while (result_ == mrNone && IsWindow(handle_)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // Zero means WM_QUIT, which this read has taken out of the queue; unless it is posted again,
    // the outer loop waits on.
    if (got == 0) {
      PostQuitMessage(int(msg.wParam));  // for the loop that called us
      break;
    }
    if (got < 0) break;
    // The other windows repaint but take no input while the box is open.
    if (IsInputMessage(msg.message) && GetAncestor(msg.hwnd, GA_ROOT) != handle_) continue;
    RouteMessage(msg);
  }
  ShowWindow(handle_, SW_HIDE);
  // Without an answer, as after WM_QUIT, the first button's result is returned.
  return result_ == mrNone ? ModalResultOf(box_.Buttons.front()) : result_;
}

// focused_ is set before SetFocus, so that ButtonProcedure finds its index already current and
// does not change the styles a second time.
void BoxWindow::Focus(size_t index) {
  focused_ = index;
  for (size_t i = 0; i < buttons_.size(); ++i)
    CallWindowProcW(originals_[i], buttons_[i], BM_SETSTYLE, i == index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  if (GetFocus() != buttons_[index]) SetFocus(buttons_[index]);
}

void BoxWindow::Press(size_t index) {
  focused_ = index;
  result_ = ModalResultOf(box_.Buttons[index]);
}

// A negative index means that no button stands for cancelling; Escape, Alt+F4 and the close box
// then leave the box open.
void BoxWindow::Dismiss() {
  const int button = box_.CancelButton();
  if (button >= 0) Press(size_t(button));
}

// Works on key presses alone. Steps wrap round, and count is added before one is taken away
// because the index is unsigned: from button 0 of three, Left gives (0 + 3 - 1) % 3 = 2.
void BoxWindow::Key(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
  const size_t count = buttons_.size();
  const bool alt = msg.message == WM_SYSKEYDOWN && (msg.lParam & (1 << 29));
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const WPARAM key = msg.wParam;
  if (key == VK_RETURN || key == VK_SPACE) Press(focused_);
  else if (key == VK_ESCAPE || (key == VK_F4 && alt)) Dismiss();
  else if (key == VK_TAB) Focus((focused_ + (shift ? count - 1 : 1)) % count);
  else if (key == VK_LEFT || key == VK_UP) Focus((focused_ + count - 1) % count);
  else if (key == VK_RIGHT || key == VK_DOWN) Focus((focused_ + 1) % count);
  else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    // A message box takes its buttons' access keys with Alt and without.
    for (size_t i = 0; i < count; ++i) {
      const std::string caption = CaptionOf(box_.Buttons[i]);
      const size_t amp = caption.find('&');
      // Letter and digit keys have the codes of their capital characters, so "&Yes" answers to
      // 'Y'. The size check keeps an ampersand at the end from being read past, and the first
      // match wins.
      if (amp != std::string::npos && amp + 1 < caption.size() && toupper(static_cast<unsigned char>(caption[amp + 1])) == int(key)) {
        Press(i);
        break;
      }
    }
  }
}

LRESULT BoxWindow::Procedure(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: Dismiss(); return 0;
    case WM_SYSCOMMAND:
      // The low four bits belong to the system and are masked off. Swallowing SC_KEYMENU keeps Alt
      // from opening the window menu.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_ACTIVATE:
      // Returning here keeps the default procedure from giving the focus to the box itself.
      if (LOWORD(wParam) != WA_INACTIVE && !buttons_.empty()) {
        SetFocus(buttons_[focused_]);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED)
        for (size_t i = 0; i < buttons_.size(); ++i)
          if (HWND(lParam) == buttons_[i]) Press(i);
      return 0;
    case WM_SYSCOLORCHANGE:
      RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return 0;
    case WM_CTLCOLORBTN:
      SetBkColor(HDC(wParam), gdi::Rgb(clBtnFace));
      return LRESULT(gdi::Brush(clBtnFace));
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle_, &ps);
      Paint(dc);
      EndPaint(handle_, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT BoxWindow::ButtonProcedure(size_t index, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return 0;  // the box's own keyboard rules only
    case WM_SETFOCUS:
      // A mouse click moves the focus without going through Focus, so the default frame is brought
      // along here.
      if (index != focused_ && index < buttons_.size()) {
        focused_ = index;
        for (size_t i = 0; i < buttons_.size(); ++i)
          CallWindowProcW(originals_[i], buttons_[i], BM_SETSTYLE, i == index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      }
      break;
    default: break;
  }
  return CallWindowProcW(originals_[index], buttons_[index], message, wParam, lParam);
}

void BoxWindow::Paint(HDC dc) {
  if (const wchar_t* icon = IconOf(box_.Type)) DrawIconEx(dc, kMargin, kMargin, LoadIconW(nullptr, icon), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  SelectObject(dc, gdi::Font(gdi::DialogFont()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, gdi::Rgb(clWindowText));
  for (size_t i = 0; i < lines_.size(); ++i) {
    RECT r{textX_, textY_ + int(i) * lineHeight_, textX_ + 4000, textY_ + int(i + 1) * lineHeight_};
    DrawTextW(dc, lines_[i].c_str(), int(lines_[i].size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }
}

}  // namespace winview
