// The texts of the payload's digest list and compressed payload's index as the packer makes them,
// in a file of their own: the installer only reads these resources, so its link leaves this out.
#include <algorithm>

#include "tools/PayloadDigests.h"
#include "tools/PayloadStreams.h"

std::string TPayloadDigests::DigestText(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[size_t(i)] = digits[value & 15];
  return text;
}

std::string TPayloadDigests::ResourceText(const std::map<std::string, uint64_t>& digests) {
  std::string body;
  for (const auto& [name, digest] : digests) body += DigestText(digest) + " " + name + "\n";
  return DigestText(DigestOf(body.data(), body.size())) + "\n" + body;
}

std::string TPayloadStreams::ResourceText(std::vector<StreamText> streams, std::vector<ItemText> items) {
  std::sort(streams.begin(), streams.end(), [](const StreamText& a, const StreamText& b) { return a.Name < b.Name; });
  std::sort(items.begin(), items.end(), [](const ItemText& a, const ItemText& b) { return a.Name < b.Name; });
  std::string body = "lzma2\n";
  for (const StreamText& s : streams)
    body += "s " + s.Name + " " + std::to_string(s.Size) + " " + std::to_string(s.Dictionary) +
            (s.X86 ? " x86,lzma2\n" : " lzma2\n");
  for (const ItemText& i : items)
    body += "i " + i.Name + " " + i.Stream + " " + std::to_string(i.Offset) + " " + std::to_string(i.Size) + "\n";
  return TPayloadDigests::DigestText(TPayloadDigests::DigestOf(body.data(), body.size())) + "\n" + body;
}
