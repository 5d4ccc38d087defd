/*
 * Holds the list operations that check an index or report a change; OnChange runs after the lines
 * are updated, so a handler sees the new contents.
 */
#include "platform/vcl/Classes.h"

#include "platform/Errors.h"

const std::string& TStringList::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
  return lines_[size_t(index)];
}

void TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  if (OnChange) OnChange();
}

void TStringList::Clear() {
  lines_.clear();
  if (OnChange) OnChange();
}
