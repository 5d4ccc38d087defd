/*
 * Turns Key=Value lines into the bytes of a Windows version resource. VersionBlock first parses
 * and checks every line, then takes the two required versions for the fixed binary part, and last
 * builds the tree from the inside out, since Node needs its children finished to know its own
 * length. The pairs also become the string table, in the order given. A refusal sets *fault and
 * returns an empty string.
 */
#include "packer/VersionBlock.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr uint16_t Language = 0x0415, CodePage = 1250;

void Put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void Put32(std::string& s, uint32_t v) { Put16(s, uint16_t(v & 0xFFFF)), Put16(s, uint16_t(v >> 16)); }
// Rounds the size up to a multiple of 4: 5 becomes 8, and 8 stays.
void Pad(std::string& s) { s.resize((s.size() + 3) / 4 * 4, '\0'); }

// Widens each byte to one UTF-16 unit and adds the terminator. This is right only for ASCII, which
// VersionBlock checks before any text gets here.
std::string Wide(std::string_view text) {
  std::string out;
  for (char c : text) Put16(out, uint16_t(static_cast<unsigned char>(c)));
  Put16(out, 0);
  return out;
}

// One node of the block: length, value length, type (1 for text), key, value, children, each
// part starting on a 32-bit boundary.
std::string Node(std::string_view key, uint16_t type, const std::string& value, uint16_t valueLength,
                 const std::vector<std::string>& children = {}) {
  // Six bytes are held for the three header words and filled in at the end. The length leaves out
  // padding after the node, which the parent adds before the next child. For "Translation" with 4
  // bytes: 6 + 24 for the key is 30, padded to 32, plus 4 gives 36.
  std::string out(6, '\0');
  out += Wide(key);
  Pad(out);
  out += value;
  for (const std::string& child : children) {
    Pad(out);
    out += child;
  }
  out[0] = char(out.size() & 0xFF), out[1] = char(out.size() >> 8);
  out[2] = char(valueLength & 0xFF), out[3] = char(valueLength >> 8);
  out[4] = char(type);
  return out;
}

bool ParseVersion(const std::string& text, uint32_t* high, uint32_t* low) {
  uint32_t parts[4] = {};
  int part = 0;
  bool digit = false;
  for (char c : text) {
    // A dot counts only after a digit and at most three times, so part stays within the array and
    // "1..2" is refused.
    if (c == '.' && digit && part < 3) {
      ++part, digit = false;
    } else if (c >= '0' && c <= '9' && (parts[part] = parts[part] * 10 + uint32_t(c - '0')) <= 0xFFFF) {
      digit = true;
    } else {
      return false;
    }
  }
  // Refuses too few parts, and a trailing dot as in "1.2.3.".
  if (part != 3 || !digit) return false;
  *high = parts[0] << 16 | parts[1];
  *low = parts[2] << 16 | parts[3];
  return true;
}

}  // namespace

std::string VersionBlock(std::string_view text, std::string* fault) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // A last line without a newline puts start past the end, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The first "=" splits the line, so a value may hold more of them.
    const size_t eq = line.find('=');
    // The comma sets *fault and then returns the empty string; the later refusals do the same.
    if (eq == std::string::npos || eq == 0) return *fault = "the line \"" + line + "\" is not Key=Value", "";
    for (char c : line)
      if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20)
        return *fault = "the line \"" + line + "\" holds a character outside printable ASCII", "";
    pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  uint32_t file[2] = {}, product[2] = {};
  bool haveFile = false, haveProduct = false;
  for (const auto& [key, value] : pairs) {
    if (key == "FileVersion" && !(haveFile = ParseVersion(value, &file[0], &file[1])))
      return *fault = "FileVersion \"" + value + "\" is not four numbers a.b.c.d up to 65535", "";
    if (key == "ProductVersion" && !(haveProduct = ParseVersion(value, &product[0], &product[1])))
      return *fault = "ProductVersion \"" + value + "\" is not four numbers a.b.c.d up to 65535", "";
  }
  if (!haveFile || !haveProduct) return *fault = "FileVersion and ProductVersion are needed", "";

  std::string fixed;  // VS_FIXEDFILEINFO
  Put32(fixed, 0xFEEF04BD);  // signature
  Put32(fixed, 0x00010000);  // structure version 1.0
  Put32(fixed, file[0]), Put32(fixed, file[1]), Put32(fixed, product[0]), Put32(fixed, product[1]);
  Put32(fixed, 0x3F);        // every flag defined is meaningful
  Put32(fixed, 0);           // and none is set
  Put32(fixed, 0x00040004);  // for Windows NT, 32-bit
  Put32(fixed, 1);           // an application
  Put32(fixed, 0), Put32(fixed, 0), Put32(fixed, 0);  // no subtype, no date
  std::vector<std::string> strings;
  // A text value's length counts UTF-16 units with the terminator, so "1.0" gives 4; the binary
  // values below count bytes.
  for (const auto& [key, value] : pairs)
    strings.push_back(Node(key, 1, Wide(value), uint16_t(value.size() + 1)));
  char tableKey[9];
  // Eight hex digits and the terminator fill the array: "041504E2". The Translation value below
  // must carry the same pair, as readers use it to find this table.
  snprintf(tableKey, sizeof tableKey, "%04X%04X", Language, CodePage);
  const std::string stringInfo = Node("StringFileInfo", 1, "", 0, {Node(tableKey, 1, "", 0, strings)});
  std::string translation;
  Put16(translation, Language), Put16(translation, CodePage);
  const std::string varInfo = Node("VarFileInfo", 1, "", 0, {Node("Translation", 0, translation, 4)});
  std::string block = Node("VS_VERSION_INFO", 0, fixed, uint16_t(fixed.size()), {stringInfo, varInfo});
  // Node stores lengths in 16 bits. The outer node contains all the others, so this one test
  // covers their lengths too.
  if (block.size() > 0xFFFF) return *fault = "the version block is longer than 65,535 bytes", "";
  return block;
}
