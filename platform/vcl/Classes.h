#pragma once
// The framework's string list: an ordered list of 8-bit texts with checked indexing.
#include <functional>
#include <string>
#include <vector>

class TStringList {
 public:
  int Count() const { return int(lines_.size()); }
  // Raises EListError "List index out of bounds (%d)" outside [0, Count).
  const std::string& operator[](int index) const;
  void Add(std::string line);
  void Clear();
  const std::vector<std::string>& Lines() const { return lines_; }

  // Called after every change; a memo repaints through it.
  std::function<void()> OnChange;

 private:
  std::vector<std::string> lines_;
};
