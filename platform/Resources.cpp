/*
 * Turns a failed resource look-up into an exception at construction, so an existing stream has an
 * item; a null module counts as not found.
 */
#include "platform/Resources.h"

#include "platform/Errors.h"

std::string UpperCaseName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

TResourceStream::TResourceStream(HMODULE module, const std::string& name, uint16_t type)
    : item_(module ? module->Find(type, name) : nullptr) {
  if (!item_) throw EResNotFound(Format("Resource %s not found", name.c_str()));
}
