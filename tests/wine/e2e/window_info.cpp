// window-info TITLE: what the system knows of the visible top-level windows titled exactly TITLE,
// for the end-to-end scripts, which see only the X side of Wine's windows. One line per window:
//   client W H at X Y enabled 0|1 owner "OWNER-TITLE" owner-visible 0|1 owner-enabled 0|1 frame W H at X Y
// X and Y are the client area's top-left corner on the screen; the frame is the whole window's
// rectangle, caption and border included. Exits 1 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  char buffer[1024] = "";
  WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return buffer;
}

struct Search {
  std::wstring Title;
  int Found = 0;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t title[512] = L"";
  GetWindowTextW(hwnd, title, 512);
  if (!IsWindowVisible(hwnd) || search->Title != title) return TRUE;
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  wchar_t ownerTitle[512] = L"";
  if (owner) GetWindowTextW(owner, ownerTitle, 512);
  printf("client %ld %ld at %ld %ld enabled %d owner \"%s\" owner-visible %d owner-enabled %d frame %ld %ld at %ld %ld\n",
         client.right, client.bottom, origin.x, origin.y, IsWindowEnabled(hwnd) ? 1 : 0, Utf8(ownerTitle).c_str(),
         owner && IsWindowVisible(owner) ? 1 : 0, owner && IsWindowEnabled(owner) ? 1 : 0, frame.right - frame.left,
         frame.bottom - frame.top, frame.left, frame.top);
  ++search->Found;
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: window-info TITLE\n");
    return 2;
  }
  Search search;
  search.Title = argv[1];
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  fflush(stdout);
  return search.Found ? 0 : 1;
}
