#include "platform/Errors.h"

#include <cstdarg>
#include <cstring>

// The program's messages need only integers, characters and strings; this formatter covers those
// (flags '-' and '0', width, precision, the lengths l, ll and z) and nothing else, so the Windows
// program does without the C runtime's whole printf, floating point included (some 25 KB).
// A conversion it does not know is copied as written.
namespace {

class Output {
 public:
  Output(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
  void Put(char c) {
    if (length_ + 1 < size_) buffer_[length_] = c;
    ++length_;
  }
  void Put(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(text[i]);
  }
  void Pad(char c, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(c);
  }
  size_t Finish() {
    if (size_ > 0) buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// A field of `count` characters at `text` laid out in `width`, with `zeros` leading zeros (after a
// sign) for numbers.
void PutField(Output& out, const char* sign, const char* text, size_t count, size_t zeros, size_t width, bool left) {
  const size_t length = strlen(sign) + zeros + count;
  const size_t blanks = width > length ? width - length : 0;
  if (!left) out.Pad(' ', blanks);
  out.Put(sign, strlen(sign));
  out.Pad('0', zeros);
  out.Put(text, count);
  if (left) out.Pad(' ', blanks);
}

}  // namespace

size_t FormatTo(char* buffer, size_t size, const char* format, va_list args) {
  Output out(buffer, size);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    const char* start = p++;
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else break;
    }
    size_t width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + size_t(*p++ - '0');
    bool hasPrecision = false;
    size_t precision = 0;
    if (*p == '.') {
      hasPrecision = true;
      ++p;
      while (*p >= '0' && *p <= '9') precision = precision * 10 + size_t(*p++ - '0');
    }
    int longs = 0;
    bool sizeType = false;
    if (*p == 'z') {
      sizeType = true;
      ++p;
    } else {
      while (*p == 'l' && longs < 2) ++longs, ++p;
    }
    const char conversion = *p;
    switch (conversion) {
      case '%':
        out.Put('%');
        break;
      case 'c': {
        const char c = char(va_arg(args, int));
        PutField(out, "", &c, 1, 0, width, left);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text) text = "(null)";
        size_t count = strlen(text);
        if (hasPrecision && precision < count) count = precision;
        PutField(out, "", text, count, 0, width, left);
        break;
      }
      case 'd': case 'i': case 'u': case 'x': case 'X': {
        const bool isSigned = conversion == 'd' || conversion == 'i';
        unsigned long long magnitude;
        const char* sign = "";
        if (isSigned) {
          const long long value = sizeType ? (long long)va_arg(args, ptrdiff_t)
                                  : longs == 2 ? va_arg(args, long long)
                                  : longs == 1 ? (long long)va_arg(args, long)
                                               : (long long)va_arg(args, int);
          magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
          if (value < 0) sign = "-";
        } else {
          magnitude = sizeType ? (unsigned long long)va_arg(args, size_t)
                      : longs == 2 ? va_arg(args, unsigned long long)
                      : longs == 1 ? (unsigned long long)va_arg(args, unsigned long)
                                   : (unsigned long long)va_arg(args, unsigned);
        }
        const unsigned base = conversion == 'x' || conversion == 'X' ? 16 : 10;
        const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[24];
        size_t count = 0;
        // The digits are made from the right; precision 0 prints no digits for a zero.
        char* end = digits + sizeof digits;
        for (unsigned long long v = magnitude; v != 0; v /= base) *--end = digitSet[v % base], ++count;
        if (count == 0 && !(hasPrecision && precision == 0)) *--end = '0', count = 1;
        size_t zeros = 0;
        if (hasPrecision) {
          zeros = precision > count ? precision - count : 0;
        } else if (zero && !left) {
          const size_t length = strlen(sign) + count;
          zeros = width > length ? width - length : 0;
        }
        PutField(out, sign, end, count, zeros, width, left);
        break;
      }
      default:
        // Unknown, or the format ended inside the directive: copied as written.
        out.Put(start, size_t(p - start) + (conversion ? 1 : 0));
        if (!conversion) --p;
        break;
    }
  }
  return out.Finish();
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const size_t length = FormatTo(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(length, '\0');
  FormatTo(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}
