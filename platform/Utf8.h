#pragma once
// UTF-8, the form texts take outside the program: host file names and the window system's strings.
#include <string>

namespace platform {

// Appends the UTF-8 form of a character of the basic multilingual plane, where every code page of
// the program lives.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
