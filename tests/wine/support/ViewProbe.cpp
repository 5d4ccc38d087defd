#include "tests/wine/support/ViewProbe.h"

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

VOID CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
  if (HWND box = FindWindowW(L"SetupMessageBox", boxTitle.c_str())) {
    KillTimer(nullptr, timer);
    PostMessageW(box, WM_CLOSE, 0, 0);
  }
}

}  // namespace

void* WindowOf(const TControl& control) {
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
bool HasFocus(void* window) { return GetFocus() == H(window); }

int EditSelectionStart(void* window) {
  DWORD start = 0, end = 0;
  SendMessageW(H(window), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(start);
}

int EditSelectionEnd(void* window) {
  DWORD start = 0, end = 0;
  SendMessageW(H(window), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(end);
}

int ListCount(void* window) { return int(SendMessageW(H(window), LB_GETCOUNT, 0, 0)); }
int ListSelection(void* window) { return int(SendMessageW(H(window), LB_GETCURSEL, 0, 0)); }
bool Checked(void* window) { return SendMessageW(H(window), BM_GETCHECK, 0, 0) == BST_CHECKED; }

unsigned PixelAt(void* window, int x, int y) {
  HDC dc = GetDC(H(window));
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(H(window), dc);
  return unsigned(GetRValue(c)) << 16 | unsigned(GetGValue(c)) << 8 | unsigned(GetBValue(c));
}

Rect ScreenRect(void* window) {
  RECT r;
  GetWindowRect(H(window), &r);
  return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

Rect WorkArea() {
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
  SetSysColors(1, &element, &colour);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) winview::RouteMessage(msg);
}

void Key(void* window, unsigned virtualKey) {
  PostMessageW(H(window), WM_KEYDOWN, virtualKey, 1);
  PostMessageW(H(window), WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
  Pump();
}

void Character(void* window, wchar_t character) {
  PostMessageW(H(window), WM_CHAR, character, 1);
  Pump();
}

void Click(void* button) {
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

}  // namespace probe
