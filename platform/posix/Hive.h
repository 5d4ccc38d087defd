#pragma once
// The current user's hive as a tree of keys and values, and its text form: the registry-export
// format with the header REGEDIT4. Names are matched without regard to ASCII letter case and keep
// the case they were first given; data is kept byte for byte.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HiveValue {
  std::string name;  // empty for the key's default value
  uint32_t type = 0;
  std::string data;
};

// One key: its values and subkeys in the order they were first added.
class HiveKey {
 public:
  explicit HiveKey(std::string name = {}) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  const std::vector<HiveValue>& Values() const { return values_; }
  const std::vector<std::unique_ptr<HiveKey>>& Subkeys() const { return subkeys_; }

  HiveKey* FindSubkey(std::string_view name);
  const HiveKey* FindSubkey(std::string_view name) const;
  // The existing subkey of that name in any case, or a new one with the name as given.
  HiveKey& AddSubkey(std::string_view name);

  const HiveValue* FindValue(std::string_view name) const;
  // Replaces type and data of an existing value (keeping its name's case) or adds the value.
  // False when the value already held exactly this type and data.
  bool SetValue(std::string_view name, uint32_t type, std::string data);
  // Removes the value of that name in any case; false when there is none.
  bool RemoveValue(std::string_view name);
  // Removes the subkey of that name in any case, which must have no subkeys of its own; false when
  // there is none or it has some.
  bool RemoveSubkey(std::string_view name);

 private:
  std::string name_;
  std::vector<HiveValue> values_;
  std::map<std::string, size_t> valueIndex_;  // folded name -> position in values_
  std::vector<std::unique_ptr<HiveKey>> subkeys_;
  std::map<std::string, size_t> subkeyIndex_;
};

struct Hive {
  HiveKey root;  // HKEY_CURRENT_USER
};

// Deeper paths than this are refused, by the parser and by key creation alike.
constexpr size_t MaxKeyDepth = 512;

// The name with A-Z folded to a-z; the key under which names are compared.
std::string FoldName(std::string_view name);

// True when the text can be a key name: not empty, without "\", CR, LF or NUL.
bool ValidKeyName(std::string_view name);
// True when the text can be a value name in the text form: without CR, LF or NUL.
bool ValidValueName(std::string_view name);

// Splits a key path at "\" into key names. A single trailing "\" is allowed; any other empty name,
// an invalid name or a path deeper than MaxKeyDepth gives false. An empty path gives no names.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& names);

// Reads the text form into an empty hive. Any input is safe to pass; false when the text is not a
// well-formed hive, in which case the hive's content is unspecified.
bool ParseHive(std::string_view text, Hive& hive);

// The text form, CR LF line ends, every key as its own section, long binary data continued over
// lines. ParseHive gives back the same tree.
std::string SerializeHive(const Hive& hive);

// What a new profile holds: the shell folders of the user's desktop and Start-menu programs.
Hive FreshHive(const std::string& user);

}  // namespace platform
