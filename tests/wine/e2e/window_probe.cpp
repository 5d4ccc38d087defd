// What only Windows knows about a window that the end-to-end tests see as an X window: Wine draws
// the frame of an unmanaged window itself, so the X window is the whole frame and its size is not
// the client area. Run in the same prefix and display as the program under test, it finds the
// window by the X window id Wine records on it and prints, one fact a line:
//
//   client WIDTH HEIGHT    the client area
//   origin X Y             the client area's top-left corner within the X window
//   enabled 0|1            0 while a modal dialog disables it
//   active 0|1             1 when it is the foreground window (where keys go)
//   pointer X Y            the mouse pointer in client coordinates
//
//   wine-window-probe.exe X-WINDOW-ID      (decimal or 0x hexadecimal)
// Exit status 0, or 1 when no window has that X window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Search {
  ULONG_PTR xWindow;
  HWND found;
};

BOOL CALLBACK visit(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  // Wine's X11 driver keeps the X window of a top-level window in this property.
  if (reinterpret_cast<ULONG_PTR>(GetPropA(window, "__wine_x11_whole_window")) == search->xWindow) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wine-window-probe.exe X-WINDOW-ID\n");
    return 2;
  }
  Search search{static_cast<ULONG_PTR>(std::strtoull(argv[1], nullptr, 0)), nullptr};
  EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::fprintf(stderr, "no window has the X window %s\n", argv[1]);
    return 1;
  }
  RECT client{}, frame{};
  GetClientRect(search.found, &client);
  GetWindowRect(search.found, &frame);
  POINT origin{0, 0};
  ClientToScreen(search.found, &origin);
  std::printf("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
  std::printf("origin %ld %ld\n", origin.x - frame.left, origin.y - frame.top);
  std::printf("enabled %d\n", IsWindowEnabled(search.found) ? 1 : 0);
  std::printf("active %d\n", GetForegroundWindow() == search.found ? 1 : 0);
  POINT pointer{0, 0};
  GetCursorPos(&pointer);
  ScreenToClient(search.found, &pointer);
  std::printf("pointer %ld %ld\n", pointer.x, pointer.y);
  return 0;
}
