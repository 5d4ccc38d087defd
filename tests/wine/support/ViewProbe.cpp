/*
 * Answers questions about a window straight from the system and feeds it input, so that tests
 * compare the view with what the system really holds. Windows arrive as plain pointers and are
 * turned back into handles at each call. Keys and characters are posted and then pumped through
 * winview::RouteMessage, the way that lets the framework see them before the control, while clicks
 * and close requests are sent directly and pumped afterwards. Message boxes block their caller, so
 * their answers are armed beforehand as thread timers that fire inside the box's own message loop.
 * The state of those timers and the table of watched windows are globals of this file, for use
 * from the thread that owns the windows.
 */
#include "tests/wine/support/ViewProbe.h"

#include <map>

#include "platform/vcl/Forms.h"
#include "platform/win32/view/ViewWindows.h"

namespace probe {

namespace {

HWND H(void* window) { return static_cast<HWND>(window); }

std::string Utf8(const wchar_t* text) {
  char buffer[1024] = "";
  WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return buffer;
}

std::wstring boxTitle;

// Runs every 50 ms until a box with the wanted title exists. The timer is stopped before the
// answer goes out, so only one box is answered, and WM_CLOSE is posted rather than sent so that
// this callback returns before the box closes.
VOID CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
  if (HWND box = FindWindowW(L"SetupMessageBox", boxTitle.c_str())) {
    KillTimer(nullptr, timer);
    PostMessageW(box, WM_CLOSE, 0, 0);
  }
}

std::vector<Stroke> boxKeys;
bool boxKeysPressed = false;
UINT_PTR boxTimer = 0;

void StopBoxTimer() {
  // Zero means that no timer is armed, which makes a second call harmless.
  if (boxTimer) KillTimer(nullptr, boxTimer);
  boxTimer = 0;
}

// One stroke through the view's routing, with the keyboard's Shift state as the stroke says.
void Route(HWND window, const Stroke& stroke) {
  // Only the thread's own key table changes, where 0x80 marks a key as down. It is put back
  // afterwards, so one stroke's Shift does not carry over to the next.
  BYTE state[256];
  GetKeyboardState(state);
  const BYTE shift = state[VK_SHIFT];
  state[VK_SHIFT] = stroke.Shift ? 0x80 : 0;
  SetKeyboardState(state);
  MSG msg{};
  msg.hwnd = window;
  msg.message = stroke.Alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  msg.wParam = stroke.Key;
  // The low bits hold a repeat count of 1, and bit 29 says that Alt is held. The key-up below adds
  // bits 30 and 31: the key was down before and is now being released.
  msg.lParam = 1 | (stroke.Alt ? 1 << 29 : 0);
  winview::RouteMessage(msg);
  msg.message = stroke.Alt ? WM_SYSKEYUP : WM_KEYUP;
  msg.lParam |= LPARAM(3u << 30);
  winview::RouteMessage(msg);
  state[VK_SHIFT] = shift;
  SetKeyboardState(state);
}

VOID CALLBACK PressKeys(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = FindWindowW(L"SetupMessageBox", nullptr);
  // No visible box means one of two things: it has not appeared yet and the timer goes on waiting,
  // or the keys have already closed it and the timer is finished.
  if (!box || !IsWindowVisible(box)) {
    if (boxKeysPressed) StopBoxTimer();
    return;
  }
  // Asked again for each stroke, because a Tab or an arrow may have moved the focus to another
  // button. If the focus lies outside the box, the box itself gets the key.
  const auto focused = [box] {
    HWND focus = GetFocus();
    return focus && GetAncestor(focus, GA_ROOT) == box ? focus : box;
  };
  if (boxKeysPressed) {
    StopBoxTimer();
    Route(focused(), Stroke{VK_RETURN});
    return;
  }
  // Set before the strokes go out, so a tick that came in between would take the branch above
  // instead of pressing the keys a second time.
  boxKeysPressed = true;
  for (const Stroke& stroke : boxKeys) Route(focused(), stroke);
}

struct Watched {
  WNDPROC original = nullptr;
  int keys = 0;
};
std::map<HWND, Watched> watched;

LRESULT CALLBACK WatchingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Watched& w = watched[hwnd];
  // Key releases are not counted, so an arrow key pressed and released counts once.
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR) ++w.keys;
  return CallWindowProcW(w.original, hwnd, message, wParam, lParam);
}

}  // namespace

void* WindowOf(const TControl& control) {
  // The form is tested for first because a TForm is a TControl as well, yet its ViewHandle points
  // to a different type. Casting the untyped pointer to the wrong one would be undefined
  // behaviour.
  if (auto* form = dynamic_cast<const TForm*>(&control)) return static_cast<winview::FormWindow*>(form->ViewHandle)->Handle();
  return static_cast<winview::ControlWindow*>(control.ViewHandle)->Handle;
}

std::string ClassOf(void* window) {
  wchar_t name[64] = L"";
  GetClassNameW(H(window), name, 64);
  return Utf8(name);
}

std::string TextOf(void* window) {
  wchar_t text[512] = L"";
  GetWindowTextW(H(window), text, 512);
  return Utf8(text);
}

std::string ButtonKind(void* window) {
  switch (GetWindowLongW(H(window), GWL_STYLE) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return "push";
    case BS_OWNERDRAW: return "owner-drawn";
    case BS_CHECKBOX: return "check box";
    case BS_RADIOBUTTON: return "radio button";
    case BS_GROUPBOX: return "group box";
    default: return "other";
  }
}

Rect BoundsInParent(void* window) {
  RECT r;
  GetWindowRect(H(window), &r);
  // The two corners are converted from screen coordinates (the null window) to the parent's client
  // area.
  MapWindowPoints(nullptr, GetParent(H(window)), reinterpret_cast<POINT*>(&r), 2);
  return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

Rect ClientRect(void* window) {
  RECT r;
  GetClientRect(H(window), &r);
  return {0, 0, int(r.right), int(r.bottom)};
}

void* Parent(void* window) { return GetParent(H(window)); }
void* Owner(void* window) { return GetWindow(H(window), GW_OWNER); }
bool Visible(void* window) { return IsWindowVisible(H(window)); }
bool Enabled(void* window) { return IsWindowEnabled(H(window)); }
// GetFocus knows only the calling thread's focus, so this has to run on the thread that owns the
// window.
bool HasFocus(void* window) { return GetFocus() == H(window); }

int EditSelectionStart(void* window) {
  DWORD start = 0, end = 0;
  // The positions are taken through the pointers, because the message's return value packs them
  // into 16 bits each.
  SendMessageW(H(window), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(start);
}

int EditSelectionEnd(void* window) {
  DWORD start = 0, end = 0;
  SendMessageW(H(window), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(end);
}

int ListCount(void* window) { return int(SendMessageW(H(window), LB_GETCOUNT, 0, 0)); }
// With nothing selected the system answers LB_ERR, which is -1.
int ListSelection(void* window) { return int(SendMessageW(H(window), LB_GETCURSEL, 0, 0)); }
bool Checked(void* window) { return SendMessageW(H(window), BM_GETCHECK, 0, 0) == BST_CHECKED; }

unsigned PixelAt(void* window, int x, int y) {
  HDC dc = GetDC(H(window));
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(H(window), dc);
  // A COLORREF keeps red in its lowest byte, so the channels are swapped round: navy, 0x800000 as
  // a COLORREF, becomes 0x000080.
  return unsigned(GetRValue(c)) << 16 | unsigned(GetGValue(c)) << 8 | unsigned(GetBValue(c));
}

std::vector<unsigned> Pixels(void* window) {
  RECT r;
  GetClientRect(H(window), &r);
  const int w = r.right, h = r.bottom;
  std::vector<unsigned> pixels(size_t(w) * size_t(h));
  HDC dc = GetDC(H(window));
  HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  // GDI may hold drawing calls back in a batch, so the copy has to be flushed before the bitmap's
  // memory is read directly.
  GdiFlush();
  const auto* row = static_cast<const unsigned*>(bits);
  for (size_t i = 0; bits && i < pixels.size(); ++i) pixels[i] = row[i] & 0xFFFFFF;  // BGRA in memory: 0xRRGGBB
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(H(window), dc);
  return pixels;
}

Rect ScreenRect(void* window) {
  RECT r;
  GetWindowRect(H(window), &r);
  return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

Rect WorkArea() {
  // Starts as the whole screen, which remains the answer if the system does not give a work area.
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

unsigned SystemColour(int index) {
  const COLORREF c = GetSysColor(index);
  return unsigned(GetRValue(c)) << 16 | unsigned(GetGValue(c)) << 8 | unsigned(GetBValue(c));
}

void SetSystemColour(int index, unsigned rgb) {
  const INT element = index;
  const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  // This changes the colours of the whole session, not just this process, so a caller has to read
  // the old ones first and put them back.
  SetSysColors(1, &element, &colour);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) winview::RouteMessage(msg);
}

void Key(void* window, unsigned virtualKey) {
  // Posted, not sent: a sent message would go straight to the window procedure and miss the
  // routing that Pump applies.
  PostMessageW(H(window), WM_KEYDOWN, virtualKey, 1);
  PostMessageW(H(window), WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
  Pump();
}

void AltKey(void* window, unsigned virtualKey) {
  PostMessageW(H(window), WM_SYSKEYDOWN, virtualKey, 1 | (1 << 29));
  PostMessageW(H(window), WM_SYSKEYUP, virtualKey, 1 | (1 << 29) | (1u << 30) | (1u << 31));
  Pump();
}

void Character(void* window, wchar_t character) {
  PostMessageW(H(window), WM_CHAR, character, 1);
  Pump();
}

void Click(void* button) {
  // The click is handled before this call returns. If its handler opens a message box, the call
  // waits until the box is answered, so CloseNextBox must come first.
  SendMessageW(H(button), BM_CLICK, 0, 0);
  Pump();
}

void Close(void* window) {
  SendMessageW(H(window), WM_CLOSE, 0, 0);
  Pump();
}

void CloseNextBox(const std::string& title) {
  boxTitle = gdi::Wide(title);
  SetTimer(nullptr, 0, 50, AnswerBox);
}

bool BoxOpen() { return FindWindowW(L"SetupMessageBox", nullptr) != nullptr; }

void PressInNextBox(const std::vector<Stroke>& keys) {
  StopBoxTimer();
  boxKeys = keys;
  boxKeysPressed = false;
  boxTimer = SetTimer(nullptr, 0, 50, PressKeys);
}

void WatchKeys(void* window) {
  // The check below also keeps a window from being hooked twice. Otherwise WatchingProc would be
  // stored as its own original and would call itself without end.
  Watched& w = watched[H(window)];
  w.keys = 0;
  // A window of an earlier test may have had the same handle: only this one's procedure counts.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(H(window), GWLP_WNDPROC)) != WatchingProc)
    w.original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(H(window), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchingProc)));
}

int KeysReached(void* window) { return watched[H(window)].keys; }

}  // namespace probe
