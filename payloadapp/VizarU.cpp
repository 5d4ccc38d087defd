// VizarU.exe: the small application that the Windows installer's default payload carries, so that an
// install can be seen to do its job. At start it does what the application's UI runtime does: it
// looks up the value named by its own full path under HKCU "SOFTWARE\Borland\Locales", and when
// there is one, it loads the file of its own path with the extension replaced by the value's data
// as a resource-only module and takes its window texts from that module's string table. Otherwise
// its built-in English texts apply. Its one window says which module it loaded.
//
//   VizarU.exe [--report FILE]
// With --report it writes the texts it would show (UTF-8, one "name=text" line each) to FILE and
// exits without a window, so that a test reads them without depending on fonts.
#include <windows.h>

#include "payloadapp/Texts.h"

namespace {

// Fixed buffers rather than the C++ library's strings keep the program a few kilobytes small.
constexpr DWORD kLongPath = 32768;  // the longest path the system takes, terminating zero included

// Filled at start rather than initialised, so that the buffers take no room in the file.
struct Texts {
  wchar_t title[256];
  wchar_t label[128];
  wchar_t button[64];
  wchar_t moduleCaption[128];
  wchar_t module[kLongPath];  // the loaded module's path, or what stands for the built-in texts
};

Texts texts;
wchar_t executable[kLongPath];
wchar_t modulePath[kLongPath];

// The data of the value named by the executable's path, up to its first zero, into extension;
// false when the key or the value is missing, the value is not text, or it is empty. Value names
// are compared without regard to case, so the installer's "...\vizarU.exe" names this "...\VizarU.exe".
bool LanguageExtension(const wchar_t* path, wchar_t* extension, DWORD capacity) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Borland\\Locales", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = (capacity - 1) * sizeof(wchar_t);
  ZeroMemory(extension, capacity * sizeof(wchar_t));
  const bool ok = RegQueryValueExW(key, path, nullptr, &type, reinterpret_cast<BYTE*>(extension), &size) == ERROR_SUCCESS &&
                  (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(key);
  return ok && extension[0] != 0;
}

// The path with the extension of its file name (from its last ".") replaced, into out; false when
// the result does not fit.
bool WithExtension(const wchar_t* path, const wchar_t* extension, wchar_t* out, int capacity) {
  int stem = lstrlenW(path);
  for (int i = stem - 1; i >= 0 && path[i] != L'\\' && path[i] != L':'; --i) {
    if (path[i] == L'.') {
      stem = i;
      break;
    }
  }
  if (stem + 1 + lstrlenW(extension) + 1 > capacity) return false;
  lstrcpynW(out, path, stem + 1);
  lstrcatW(out, L".");
  lstrcatW(out, extension);
  return true;
}

// A string of the module's table into text, which keeps its built-in value when the module lacks it.
void ModuleString(HMODULE module, UINT id, wchar_t* text, int capacity) {
  const wchar_t* found = nullptr;
  // A buffer size of 0 gives a pointer into the module's own (read-only) table.
  const int length = LoadStringW(module, id, reinterpret_cast<wchar_t*>(&found), 0);
  if (length > 0 && found) lstrcpynW(text, found, length + 1 < capacity ? length + 1 : capacity);
}

void LoadTexts() {
  lstrcpyW(texts.title, L"VizarU service program");
  lstrcpyW(texts.label, L"Version");
  lstrcpyW(texts.button, L"Close");
  lstrcpyW(texts.moduleCaption, L"Language module:");
  lstrcpyW(texts.module, L"built-in English texts");
  const DWORD length = GetModuleFileNameW(nullptr, executable, kLongPath);
  if (length == 0 || length >= kLongPath) return;
  wchar_t extension[256];
  if (!LanguageExtension(executable, extension, 256)) return;
  if (!WithExtension(executable, extension, modulePath, kLongPath)) return;
  // As data only: a language module runs no code of its own.
  HMODULE module = LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) module = LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return;
  ModuleString(module, kTitle, texts.title, ARRAYSIZE(texts.title));
  ModuleString(module, kVersionLabel, texts.label, ARRAYSIZE(texts.label));
  ModuleString(module, kCloseButton, texts.button, ARRAYSIZE(texts.button));
  ModuleString(module, kModuleCaption, texts.moduleCaption, ARRAYSIZE(texts.moduleCaption));
  lstrcpyW(texts.module, modulePath);
  FreeLibrary(module);
}

// "caption text" into out (which holds kLongPath + 256 characters).
void Line(const wchar_t* caption, const wchar_t* text, wchar_t* out) {
  lstrcpyW(out, caption);
  lstrcatW(out, L" ");
  lstrcatW(out, text);
}

wchar_t versionLine[512];
wchar_t moduleLine[kLongPath + 256];

// Writes name=text in UTF-8 and CR LF; false when the write fails.
bool ReportLine(HANDLE out, const char* name, const wchar_t* text) {
  static char bytes[kLongPath * 3 + 64];
  int size = lstrlenA(name);
  CopyMemory(bytes, name, size);
  bytes[size++] = '=';
  size += WideCharToMultiByte(CP_UTF8, 0, text, lstrlenW(text), bytes + size, sizeof bytes - size - 2, nullptr, nullptr);
  bytes[size++] = '\r';
  bytes[size++] = '\n';
  DWORD written = 0;
  return WriteFile(out, bytes, size, &written, nullptr) && written == static_cast<DWORD>(size);
}

int Report(const wchar_t* file) {
  HANDLE out = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 2;
  const bool ok = ReportLine(out, "title", texts.title) && ReportLine(out, "label", versionLine) &&
                  ReportLine(out, "button", texts.button) && ReportLine(out, "module", texts.module);
  CloseHandle(out);
  return ok ? 0 : 2;
}

constexpr int kCloseId = 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCloseId || LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) DestroyWindow(window);
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND Child(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
           HFONT font) {
  HWND child = CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

int ShowWindowWith(HINSTANCE instance, int show) {
  WNDCLASSEXW kind = {};
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = WindowProc;
  kind.hInstance = instance;
  kind.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  kind.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  kind.lpszClassName = L"VizarUWindow";
  if (!RegisterClassExW(&kind)) return 1;

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame = {0, 0, 460, 150};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND window = CreateWindowExW(0, kind.lpszClassName, texts.title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
  HFONT bold = CreateFontW(-16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
  Child(window, L"STATIC", texts.title, SS_LEFT | SS_NOPREFIX, 16, 14, 428, 22, -1, bold);
  Child(window, L"STATIC", versionLine, SS_LEFT | SS_NOPREFIX, 16, 42, 428, 18, -1, font);
  Child(window, L"STATIC", moduleLine, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 16, 64, 428, 36, -1, font);
  HWND button = Child(window, L"BUTTON", texts.button, WS_TABSTOP | BS_DEFPUSHBUTTON, 344, 110, 100, 28, kCloseId, font);
  ShowWindow(window, show);
  UpdateWindow(window);
  SetFocus(button);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Esc ends the program from anywhere in the window; Enter and Space press the focused button.
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
      DestroyWindow(window);
      continue;
    }
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DeleteObject(font);
  DeleteObject(bold);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  LoadTexts();
  Line(texts.label, L"" VIZARU_VERSION, versionLine);
  Line(texts.moduleCaption, texts.module, moduleLine);
  for (int i = 1; i < __argc; ++i) {
    if (lstrcmpW(__wargv[i], L"--report") == 0) {
      if (i + 1 >= __argc) return 2;
      return Report(__wargv[i + 1]);
    }
  }
  return ShowWindowWith(instance, show);
}
