// The compressed payload reader over any stream and any index: the first byte chooses which of
// the two the rest is (the index without its digest line, which the target adds). Every item is read piece by piece as an install reads it; whatever the
// bytes, each read ends (no hang, no read outside the resources), and a stream whose every item
// was given whole decodes, by the library's own one-call decoder, to exactly the bytes given.
#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "tests/fuzz/FuzzCheck.h"
#include "tools/PayloadDigests.h"
#include "tools/PayloadStreams.h"

namespace {

// Resources in memory, found by name as the program finds its own.
class MemoryModule : public ResourceModule {
 public:
  void Add(const std::string& name, const std::string& bytes) {
    bytes_[name] = bytes;
    const std::string& kept = bytes_[name];
    items_[name] = ResourceItem{RT_RCDATA, 0, std::string_view(bytes_.find(name)->first),
                                reinterpret_cast<const unsigned char*>(kept.data()), kept.size(), this};
  }
  const ResourceItem* Find(uint16_t type, std::string_view name) const override {
    auto it = items_.find(UpperCaseName(name));
    return type == RT_RCDATA && it != items_.end() ? &it->second : nullptr;
  }

 private:
  std::map<std::string, std::string> bytes_;
  std::map<std::string, ResourceItem, std::less<>> items_;
};

std::string Hex(uint64_t value) {
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[size_t(i)] = "0123456789abcdef"[value & 15];
  return text;
}

// A stream of two small items, for the runs that vary the index.
std::string SeedStream(std::string* plain) {
  *plain = "first item\r\nsecond item, second item, second item\r\n";
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = 1 << 16;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out(256, '\0');
  size_t used = 0;
  FUZZ_CHECK(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(plain->data()), plain->size(),
                                    reinterpret_cast<uint8_t*>(out.data()), &used, out.size()) == LZMA_OK);
  out.resize(used);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  MemoryModule module;
  std::string plain;
  static const std::string seed = SeedStream(&plain);
  uint64_t total = 0;
  std::string index;
  if (data[0] & 1) {
    // The rest is the index after its digest line, which is made here, so that every mutation
    // reaches the reading of the lines.
    index = Hex(TPayloadDigests::DigestOf(rest.data(), rest.size())) + "\n" + rest;
    module.Add(TPayloadStreams::ResourceName, index);
    module.Add("PAYLOAD.1", seed);
  } else {
    // The rest is the stream; the index gives it three items of sizes told by the first byte.
    const uint64_t a = (data[0] >> 1) & 7, b = uint64_t(data[0] >> 4) * 300;
    total = a + b + 1000;
    module.Add("PAYLOAD.1", rest);
    module.Add(TPayloadStreams::ResourceName,
               TPayloadStreams::ResourceText({{"PAYLOAD.1", total, 1 << 16, false}},
                                             {{"A", "PAYLOAD.1", 0, a}, {"B", "PAYLOAD.1", a, b}, {"C", "PAYLOAD.1", a + b, 1000}}));
  }
  TPayloadStreams streams(&module);
  FUZZ_CHECK(streams.Present());
  std::string given;
  bool whole = true;
  for (const TPayloadStreams::Item& item : streams.Items()) {
    FUZZ_CHECK(streams.Find(item.Name) == &item);
    FUZZ_CHECK(item.Offset <= item.In->Size && item.Size <= item.In->Size - item.Offset);
    FUZZ_CHECK(item.In->Dictionary <= TPayloadStreams::MaxDictionary);
    // Reads larger than a few pieces are left out: they cost time and find nothing new.
    if (item.Size > (1 << 20)) continue;
    constexpr size_t kPiece = 256;
    const PieceWriter::Reader read = streams.Reader(item, kPiece, 2);
    uint64_t at = 0;
    bool ok = true;
    for (size_t slot = 0; ok && (at < item.Size || item.Size == 0); ++slot) {
      const size_t n = size_t(std::min<uint64_t>(kPiece, item.Size - at));
      const unsigned char* bytes = read(at, n, slot % 2);
      ok = bytes != nullptr;
      if (ok) given.append(reinterpret_cast<const char*>(bytes), n);
      at += n;
      if (item.Size == 0) break;
    }
    FUZZ_CHECK(ok != streams.Damaged());
    whole = whole && ok;
  }
  if (!(data[0] & 1) && whole) {
    // Every item was given whole and the last one ended the stream: the stream is sound.
    std::string decoded(size_t(total) + 1, '\0');
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof options);
    options.dict_size = 1 << 16;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    size_t inPos = 0, outPos = 0;
    FUZZ_CHECK(lzma_raw_buffer_decode(filters, nullptr, data + 1, &inPos, size - 1, reinterpret_cast<uint8_t*>(decoded.data()),
                                      &outPos, decoded.size()) == LZMA_OK);
    FUZZ_CHECK(inPos == size - 1 && outPos == total);
    decoded.resize(outPos);
    FUZZ_CHECK(decoded == given);
  }
  if ((data[0] & 1) && rest.size() < 4096) {
    // An index that the packer's writer gives back unchanged reads as it was written.
    std::vector<TPayloadStreams::StreamText> s;
    std::vector<TPayloadStreams::ItemText> i;
    std::map<std::string, const TPayloadStreams::Stream*> seen;
    for (const auto& item : streams.Items()) {
      i.push_back({std::string(item.Name), std::string(item.In->Name), item.Offset, item.Size});
      seen[std::string(item.In->Name)] = item.In;
    }
    for (const auto& [name, in] : seen) s.push_back({name, in->Size, in->Dictionary, in->X86});
    if (!streams.Items().empty()) FUZZ_CHECK(TPayloadStreams::ResourceText(s, i) == index);
  }
  return 0;
}
