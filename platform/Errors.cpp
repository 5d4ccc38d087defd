#include "platform/Errors.h"

#include <cstdarg>
#include <cstdio>

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(length > 0 ? size_t(length) : 0, '\0');
  if (length > 0) vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}
