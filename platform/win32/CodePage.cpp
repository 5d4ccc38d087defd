/*
 * Converts text between the machine's ANSI code page and UTF-16 by passing each call on to winapi;
 * the two helpers in namespace platform make a sizing call first and then one that converts.
 */
#include "platform/CodePage.h"

#include "platform/win32/WinApi.h"

uint32_t GetACP() { return winapi::AnsiCodePage(); }

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out, int outSize) {
  return winapi::MultiByteToWide(codePage, flags, text, length, out, outSize);
}

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out, int outSize,
                        const char* defaultChar, bool* usedDefaultChar) {
  return winapi::WideToMultiByte(codePage, flags, text, length, out, outSize, defaultChar, usedDefaultChar);
}

namespace platform {

std::u16string WideFromAnsi(const std::string& text) {
  if (text.empty()) return std::u16string();
  // Without an output buffer the call only returns the number of UTF-16 units needed; zero or less
  // means failure and gives an empty string.
  const int n = winapi::MultiByteToWide(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::u16string wide(size_t(n > 0 ? n : 0), u'\0');
  if (n > 0) winapi::MultiByteToWide(CP_ACP, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

bool AnsiFromWide(const std::u16string& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  bool lossy = false;
  const int n = winapi::WideToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, &lossy);
  // A character that the code page lacks fails the conversion here, before out is filled, instead
  // of being replaced silently.
  if (n <= 0 || lossy) return false;
  out.assign(size_t(n), '\0');
  winapi::WideToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, &lossy);
  return !lossy;
}

}  // namespace platform
