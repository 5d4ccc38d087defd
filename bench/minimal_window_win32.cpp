// The yardstick of bench/startup-wine.sh and the program that proves tests/wine/e2e/lib.sh: the
// least a Win32 program does to show a window like the installer's, straight on the system's API
// and linked as the installer is (static runtime, GUI subsystem). A fixed-size captioned frame
// whose client area is 555 x 316, centred on the work area; Esc and the close box end it.
//
//   bench-minimal-window.exe [--title TEXT] [--exit-status N]
// TEXT is the caption (default "_setup"); N the exit status on Esc or close (default 0), so that a
// test can tell the program's own status from the one of the loader that ran it.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int ClientWidth = 555;
constexpr int ClientHeight = 316;
// A dialog-like frame: a caption with the system menu and the minimise box, no sizing border.
constexpr DWORD FrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD FrameExStyle = 0;

int exitStatus = 0;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        DestroyWindow(window);
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(exitStatus);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  const char* title = "_setup";
  for (int i = 1; i + 1 < __argc; i += 2) {
    if (std::strcmp(__argv[i], "--title") == 0) {
      title = __argv[i + 1];
    } else if (std::strcmp(__argv[i], "--exit-status") == 0) {
      exitStatus = std::atoi(__argv[i + 1]);
    } else {
      return 2;
    }
  }

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "BenchMinimalWindow";
  if (!RegisterClassA(&windowClass)) return 1;

  // The frame is as large as the client area needs; centred on the work area (the screen less
  // the taskbar), as the installer's windows are.
  RECT frame{0, 0, ClientWidth, ClientHeight};
  AdjustWindowRectEx(&frame, FrameStyle, FALSE, FrameExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;

  HWND window = CreateWindowExA(FrameExStyle, windowClass.lpszClassName, title, FrameStyle, x, y, width,
                                height, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
