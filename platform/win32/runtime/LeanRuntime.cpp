// Pieces of the C++ runtime that the shipped Windows program replaces with smaller ones of its own;
// linked into that program alone, so that the tests keep the runtime's own.
//
// The runtime throws its standard exceptions (a string too long, an index out of range, a lock that
// fails) from one object file that builds every such exception type, and those types hold strings
// of the old library ABI: linking it brings in a second whole string implementation, some 50 KB.
// Here each failure is thrown as an exception that carries the same message, which is all that the
// program does with one (it reaches the default error box through std::exception::what()). The
// runtime's verbose terminate handler prints the uncaught exception's demangled type on a console
// that a GUI program does not have, and brings in the demangler, some 46 KB; this one just aborts,
// as that one does after printing.
//
// Should other code come to use a runtime function thrown from that same object file (std::stoi,
// say), the link fails with "multiple definition": add its thrower here.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "platform/Errors.h"

namespace {

class RuntimeFailure : public std::exception {
 public:
  explicit RuntimeFailure(const char* text) {
    const size_t length = strnlen(text, sizeof text_ - 1);
    memcpy(text_, text, length);
    text_[length] = '\0';
  }
  RuntimeFailure(const char* format, va_list args) { FormatTo(text_, sizeof text_, format, args); }
  const char* what() const noexcept override { return text_; }

 private:
  // Held in place: a failure must not need the heap to be thrown.
  char text_[512];
};

}  // namespace

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_length_error(const char* text) { throw RuntimeFailure(text); }
void __throw_logic_error(const char* text) { throw RuntimeFailure(text); }
void __throw_out_of_range(const char* text) { throw RuntimeFailure(text); }
void __throw_invalid_argument(const char* text) { throw RuntimeFailure(text); }
void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RuntimeFailure failure(format, args);
  va_end(args);
  throw failure;
}
void __throw_system_error(int code) { throw RuntimeFailure(strerror(code)); }
}  // namespace std
