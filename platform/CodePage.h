#pragma once
// Conversion between the system code page (CP_ACP) and UTF-16. On Windows the code page is the
// system's own; the posix backend emulates Windows-1252, whose five unassigned bytes map to the
// control characters of the same number, so every byte string survives a round trip there.
#include <cstdint>
#include <string>

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_1252 = 1252;

// The number of the system code page that CP_ACP stands for.
uint32_t GetACP();

// Converts length bytes of text (-1: up to and including its terminating zero) into out. Returns
// the count of UTF-16 units written, or with outSize 0 the count needed; 0 on failure, with
// GetLastError() ERROR_INVALID_PARAMETER (unknown code page, null text) or
// ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out, int outSize);

// Converts length UTF-16 units (-1: up to and including the terminating zero) into out, the same
// way round. A unit the code page lacks becomes defaultChar ("?" when null) and sets
// *usedDefaultChar; no look-alike character is ever chosen in its place.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out, int outSize,
                        const char* defaultChar, bool* usedDefaultChar);

namespace platform {

// The whole text in UTF-16.
std::u16string WideFromAnsi(const std::string& text);
// The whole text in the system code page; false when a character has no place in it.
bool AnsiFromWide(const std::u16string& text, std::string& out);

}  // namespace platform
