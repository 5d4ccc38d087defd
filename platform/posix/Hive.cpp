/*
 * Turns registry-export text into a tree of keys and values and writes such a tree out again.
 * ParseHive pulls trimmed lines from one LineReader: a section line moves the current key, and the
 * value lines after it fill that key, taking further lines from the same reader when their bytes
 * are continued. Inside a key the items sit in vectors in insertion order, while maps from folded
 * name to position find them, so adding or removing an item has to update both. SerializeHive
 * walks the tree depth first and picks each value's notation by its type and content.
 */
#include "platform/posix/Hive.h"

#include "platform/Registry.h"
#include "platform/posix/HostNames.h"

namespace platform {
namespace {

constexpr std::string_view RootName = "HKEY_CURRENT_USER";
constexpr std::string_view Header = "REGEDIT4";
constexpr size_t WrapColumn = 76;  // binary data lines stay within 80 characters with the "\"
constexpr const char* Digits = "0123456789abcdef";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only s is folded, so the prefix has to be given in lower case; one with a capital letter would
// never match.
bool StartsWithFolded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 1 to 8 hex digits, the whole of s.
bool ParseNumber(std::string_view s, uint32_t& number) {
  // Eight digits fill the 32 bits exactly, so the shift below never pushes a digit out. After a
  // failure number may hold a partial result.
  if (s.empty() || s.size() > 8) return false;
  number = 0;
  for (char c : s) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    number = number << 4 | uint32_t(digit);
  }
  return true;
}

// A quoted text at the start of s, with \\ and \" as its only escapes; s is left after the quote.
bool ParseQuoted(std::string_view& s, std::string& text) {
  // s moves on only on success; text may hold a partial result after a failure.
  if (s.empty() || s.front() != '"') return false;
  text.clear();
  size_t i = 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') {
      // Stepping onto the escaped character here keeps an escaped quote from ending the loop. A
      // "\" as the last character has nothing to escape and fails.
      if (++i == s.size() || (s[i] != '\\' && s[i] != '"')) return false;
    }
    text += s[i];
  }
  if (i == s.size()) return false;
  s.remove_prefix(i + 1);
  return true;
}

// Comma-separated bytes of one or two hex digits each; an empty list is empty data.
bool ParseBytes(std::string_view s, std::string& data) {
  data.clear();
  s = Trim(s);
  if (s.empty()) return true;
  for (;;) {
    // Up to three digits are counted, although two are the limit, so that "123" is seen as too
    // long.
    size_t n = 0;
    while (n < s.size() && n < 3 && HexDigit(s[n]) >= 0) ++n;
    if (n == 0 || n > 2) return false;
    uint32_t byte = 0;
    ParseNumber(s.substr(0, n), byte);
    data += char(byte);
    s = Trim(s.substr(n));
    if (s.empty()) return true;
    if (s.front() != ',') return false;
    // A comma must be followed by another byte: "01," comes round with nothing left and fails at n
    // == 0.
    s = Trim(s.substr(1));
  }
}

// Lines split at LF, with surrounding blanks (and a CR before the LF) removed.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    // The end is a position past the size, not equal to it, so "a\n" gives "a" and then an empty
    // line, and an empty text gives one empty line.
    if (pos_ > text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = Trim(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool ParseSection(std::string_view line, Hive& hive, HiveKey*& current) {
  if (line.size() < 2 || line.back() != ']') return false;
  const std::string_view path = line.substr(1, line.size() - 2);
  const size_t cut = path.find('\\');
  // Without a "\" cut is npos and substr takes the whole path, so the bare root name selects the
  // root itself.
  if (FoldName(path.substr(0, cut)) != FoldName(RootName)) return false;
  std::vector<std::string> names;
  if (cut != std::string_view::npos && !SplitKeyPath(path.substr(cut + 1), names)) return false;
  // The path has passed every check before current moves or a key is added. Missing parents are
  // created on the way, and a repeated section leads back to the existing key.
  current = &hive.root;
  for (const std::string& name : names) current = &current->AddSubkey(name);
  return true;
}

bool ParseValue(std::string_view line, LineReader& lines, HiveKey& key) {
  std::string name;
  // Both @ and "" leave the name empty, which stands for the default value.
  if (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  } else if (!ParseQuoted(line, name) || !ValidValueName(name)) {
    return false;
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return false;
  line = Trim(line.substr(1));

  std::string data;
  uint32_t type = REG_SZ;
  if (!line.empty() && line.front() == '"') {
    if (!ParseQuoted(line, data) || !Trim(line).empty()) return false;
    // The terminating zero is part of the stored data: "ab" becomes three bytes.
    data += '\0';
  } else if (StartsWithFolded(line, "dword:")) {
    uint32_t number = 0;
    if (!ParseNumber(line.substr(6), number)) return false;
    type = REG_DWORD;
    // Low byte first: dword:00000102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) data += char(number >> (8 * i) & 0xFF);
  } else if (StartsWithFolded(line, "hex")) {
    line.remove_prefix(3);
    // Plain "hex:" means binary. A number in parentheses replaces the type and is itself
    // hexadecimal, so "hex(10):" gives type 16.
    type = REG_BINARY;
    if (!line.empty() && line.front() == '(') {
      const size_t close = line.find(')');
      if (close == std::string_view::npos || !ParseNumber(line.substr(1, close - 1), type)) return false;
      line.remove_prefix(close + 1);
    }
    if (line.empty() || line.front() != ':') return false;
    // A copy is needed because the continued pieces are joined without their line ends, which a
    // view into the text cannot do.
    std::string bytes(line.substr(1));
    // A "\" at the end of a line continues the list on the next one.
    while (!bytes.empty() && bytes.back() == '\\') {
      bytes.pop_back();
      std::string_view next;
      if (!lines.Next(next)) return false;
      bytes += next;
    }
    if (!ParseBytes(bytes, data)) return false;
  } else {
    return false;
  }
  // A name that occurs twice keeps its first place and spelling and takes the later type and data.
  key.SetValue(name, type, std::move(data));
  return true;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// A REG_SZ that is exactly a line-safe text and its one terminating zero can be written as text;
// anything else goes out as hex(1) so that no byte is lost.
bool PlainText(const HiveValue& value) {
  const std::string& d = value.data;
  if (value.type != REG_SZ || d.empty() || d.back() != '\0') return false;
  // The first zero, CR or LF must be the final byte: "a\0b\0" has its first zero at 1, not 3, and
  // is refused. The explicit length keeps the leading zero in the search set.
  return d.find_first_of(std::string_view("\0\r\n", 3)) == d.size() - 1;
}

void AppendValue(std::string& out, const HiveValue& value) {
  const size_t lineStart = out.size();
  if (value.name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, value.name);
  }
  out += '=';
  const std::string& d = value.data;
  if (PlainText(value)) {
    AppendQuoted(out, std::string_view(d).substr(0, d.size() - 1));
  } else if (value.type == REG_DWORD && d.size() == 4) {
    out += "dword:";
    // Data is stored low byte first, so reading from the last byte turns 02 01 00 00 into
    // 00000102. A REG_DWORD of another length takes the hex branch.
    for (int i = 3; i >= 0; --i) {
      // Where char is signed, a byte from 80 up would otherwise give a negative index into Digits.
      const auto byte = uint8_t(d[size_t(i)]);
      out += Digits[byte >> 4];
      out += Digits[byte & 0xF];
    }
  } else {
    if (value.type == REG_BINARY) {
      out += "hex:";
    } else {
      std::string number;
      uint32_t type = value.type;
      // The loop runs at least once so that type 0 is written as "hex(0):".
      do {
        number.insert(number.begin(), Digits[type & 0xF]);
        type >>= 4;
      } while (type != 0);
      out += "hex(" + number + "):";
    }
    size_t column = out.size() - lineStart;
    for (size_t i = 0; i < d.size(); ++i) {
      const auto byte = uint8_t(d[i]);
      out += Digits[byte >> 4];
      out += Digits[byte & 0xF];
      column += 2;
      if (i + 1 == d.size()) break;
      out += ',';
      ++column;
      // Checked after each comma: at most 76 columns plus three for a byte and its comma, plus the
      // "\", makes 80. A name that already passes the limit gets its break after the first byte.
      if (column > WrapColumn) {
        out += "\\\r\n  ";
        column = 2;
      }
    }
  }
  out += "\r\n";
}

void AppendKey(std::string& out, const HiveKey& key, const std::string& path) {
  out += '[' + path + "]\r\n";
  // Values must precede the subkeys, because the parser gives a value line to the latest section
  // above it.
  for (const HiveValue& value : key.Values()) AppendValue(out, value);
  out += "\r\n";
  for (const auto& subkey : key.Subkeys()) AppendKey(out, *subkey, path + '\\' + subkey->Name());
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded(name);
  // Bytes outside A-Z stay as they are, so accented letters that differ in case make different
  // names.
  for (char& c : folded) c = Lower(c);
  return folded;
}

bool ValidKeyName(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("\\\r\n\0", 4)) == std::string_view::npos;
}

bool ValidValueName(std::string_view name) {
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool SplitKeyPath(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  // Only one "\" is dropped: "A\" gives A, while "A\\" still ends in an empty name and is refused.
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    // The depth is tested before adding, so 512 names pass and the next one fails. On failure
    // names keeps those already split off.
    if (!ValidKeyName(name) || names.size() == MaxKeyDepth) return false;
    names.emplace_back(name);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

HiveKey* HiveKey::FindSubkey(std::string_view name) {
  auto it = subkeyIndex_.find(FoldName(name));
  return it == subkeyIndex_.end() ? nullptr : subkeys_[it->second].get();
}

const HiveKey* HiveKey::FindSubkey(std::string_view name) const {
  return const_cast<HiveKey*>(this)->FindSubkey(name);
}

HiveKey& HiveKey::AddSubkey(std::string_view name) {
  // The current size is the position a new subkey will get; for a name already present emplace
  // changes nothing and yields the old position. The name is not validated here.
  auto [it, added] = subkeyIndex_.emplace(FoldName(name), subkeys_.size());
  if (added) subkeys_.push_back(std::make_unique<HiveKey>(std::string(name)));
  // Subkeys are held by pointer, so this reference survives later additions, though not the
  // removal of this subkey.
  return *subkeys_[it->second];
}

const HiveValue* HiveKey::FindValue(std::string_view name) const {
  auto it = valueIndex_.find(FoldName(name));
  // Points into the vector, so adding or removing a value of this key can invalidate it.
  return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

bool HiveKey::SetValue(std::string_view name, uint32_t type, std::string data) {
  auto [it, added] = valueIndex_.emplace(FoldName(name), values_.size());
  if (added) {
    values_.push_back({std::string(name), type, std::move(data)});
    return true;
  }
  HiveValue& value = values_[it->second];
  if (value.type == type && value.data == data) return false;
  value.type = type;
  value.data = std::move(data);
  return true;
}

// Erasing from the middle of a vector moves the later entries down: their places in the index follow.
template <typename Items>
void EraseIndexed(Items& items, std::map<std::string, size_t>& index, std::map<std::string, size_t>::iterator it) {
  // The position is copied first, since erasing the index entry invalidates it. With a, b, c at 0,
  // 1, 2, removing b moves c to 1.
  const size_t at = it->second;
  index.erase(it);
  items.erase(items.begin() + ptrdiff_t(at));
  for (auto& entry : index)
    if (entry.second > at) --entry.second;
}

bool HiveKey::RemoveValue(std::string_view name) {
  auto it = valueIndex_.find(FoldName(name));
  if (it == valueIndex_.end()) return false;
  EraseIndexed(values_, valueIndex_, it);
  return true;
}

bool HiveKey::RemoveSubkey(std::string_view name) {
  auto it = subkeyIndex_.find(FoldName(name));
  // Values do not prevent removal; they are destroyed along with the subkey.
  if (it == subkeyIndex_.end() || !subkeys_[it->second]->Subkeys().empty()) return false;
  EraseIndexed(subkeys_, subkeyIndex_, it);
  return true;
}

bool ParseHive(std::string_view text, Hive& hive) {
  LineReader lines(text);
  std::string_view line;
  // The header must be the very first line and match in case; only blanks around it are forgiven.
  if (!lines.Next(line) || line != Header) return false;
  // Stays null until the first section, so a value line before any section is refused.
  HiveKey* current = nullptr;
  while (lines.Next(line)) {
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (!ParseSection(line, hive, current)) return false;
    } else if (!current || !ParseValue(line, lines, *current)) {
      return false;
    }
  }
  return true;
}

std::string SerializeHive(const Hive& hive) {
  std::string out(Header);
  out += "\r\n\r\n";
  // The root is written under RootName; its own Name() is not used.
  AppendKey(out, hive.root, std::string(RootName));
  return out;
}

Hive FreshHive(const std::string& user) {
  Hive hive;
  HiveKey* key = &hive.root;
  for (const char* name : {"Software", "Microsoft", "Windows", "CurrentVersion", "Explorer", "Shell Folders"})
    key = &key->AddSubkey(name);
  // The profile folder's host name is UTF-8; the hive holds its name in the code page.
  std::string name;
  NameFromHost(user, name);
  const std::string profile = "C:\\users\\" + name;
  // The added zero makes the data a terminated REG_SZ, which PlainText accepts, so it is written
  // as readable text.
  key->SetValue("Desktop", REG_SZ, profile + "\\Desktop" + '\0');
  key->SetValue("Programs", REG_SZ, profile + "\\Start Menu\\Programs" + '\0');
  return hive;
}

}  // namespace platform
