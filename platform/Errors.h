#pragma once
// Failures raised inside the program's routines. What the default error handler shows is Message.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// A resource that the module does not carry.
class EResNotFound : public Exception { using Exception::Exception; };
// An index outside a list.
class EListError : public Exception { using Exception::Exception; };
// A failed index-range or integer-overflow check.
class ERangeError : public Exception { using Exception::Exception; };
// A component refused a value (a gauge maximum below its minimum, say).
class EInvalidOperation : public Exception { using Exception::Exception; };
// A file-system operation of the framework failed ("Unable to create directory").
class EInOutError : public Exception { using Exception::Exception; };
// A registry read or write of the framework failed.
class ERegistryException : public Exception { using Exception::Exception; };
// An object lacks the interface it was asked for.
class EIntfCastError : public Exception { using Exception::Exception; };
// A COM call returned a failing result code.
class EOleSysError : public Exception {
 public:
  EOleSysError(std::string message, int32_t code) : Exception(std::move(message)), ErrorCode(code) {}
  int32_t ErrorCode;
};

// printf-style formatting into a std::string, for messages such as "Resource %s not found".
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same into a buffer of `size` bytes, cut to fit and always ended by a zero (when size > 0);
// returns the length of the whole text. Takes the conversions d, i, u, x, X, c, s and %, with the
// flags '-' and '0', a width, a precision and the lengths l, ll and z.
size_t FormatTo(char* buffer, size_t size, const char* format, va_list args);
