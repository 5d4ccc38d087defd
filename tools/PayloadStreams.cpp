#include "tools/PayloadStreams.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "tools/PayloadDigests.h"

// The resource's text, lines ended by LF: a line with the digest of everything after it (16
// lower-case hexadecimal digits, as in the digest resource), "lzma2", then one line per stream,
// "s <NAME> <decoded size> <dictionary size> <filters>", ascending by name, where the filters are
// "lzma2" or "x86,lzma2" (the x86 branch filter before LZMA2), then one per item,
// "i <NAME> <STREAM> <offset> <size>", ascending by name. Numbers are decimal. Names never hold a
// space, since ResourceNameOf replaces it.

namespace {

bool ParseDecimal(std::string_view text, uint64_t* value) {
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  *value = v;
  return true;
}

// Splits a line into words at single spaces; false when there are not exactly `count`.
bool Words(std::string_view line, std::string_view* words, size_t count) {
  size_t n = 0;
  for (size_t at = 0; at <= line.size();) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (n == count || end == at) return false;
    words[n++] = line.substr(at, end - at);
    at = end + 1;
  }
  return n == count;
}

template <class T>
const T* Named(const std::vector<T>& list, std::string_view name) {
  auto it = std::lower_bound(list.begin(), list.end(), name, [](const T& e, std::string_view n) { return e.Name < n; });
  return it != list.end() && it->Name == name ? &*it : nullptr;
}

}  // namespace

struct TPayloadStreams::Decoder {
  lzma_stream stream = LZMA_STREAM_INIT;
  bool open = false, ended = false;  // ended: the stream's end mark has been read
  const Stream* in = nullptr;  // the stream being decoded
  uint64_t at = 0;             // decoded bytes given so far
  uint64_t memory = 0;         // the dictionary it holds while open
  uint64_t used = 0;           // the seek that used it last
  void Close() {
    // Ended, not only marked closed, so that its dictionary is given back.
    lzma_end(&stream);
    stream = LZMA_STREAM_INIT;
    open = false;
    memory = 0;
  }
  ~Decoder() { lzma_end(&stream); }
};

TPayloadStreams::TPayloadStreams(HMODULE module) : module_(module) {
  for (auto& d : decoders_) d.reset(new Decoder);
  const ResourceItem* index = module ? module->Find(RT_RCDATA, ResourceName) : nullptr;
  if (!index) return;
  present_ = true;
  const std::string_view text(reinterpret_cast<const char*>(index->Memory), size_t(index->Size));
  uint64_t whole = 0;
  if (text.size() < 17 || text[16] != '\n' || !TPayloadDigests::ParseDigestText(text.substr(0, 16), &whole)) return;
  const std::string_view body = text.substr(17);
  if (TPayloadDigests::DigestOf(body.data(), body.size()) != whole) return;
  std::vector<Stream> streams;
  std::vector<Item> items;
  // The items name their streams by text until every stream is read.
  std::vector<std::string_view> streamOf;
  bool first = true;
  for (size_t at = 0; at < body.size();) {
    const size_t end = body.find('\n', at);
    if (end == std::string_view::npos) return;
    const std::string_view line = body.substr(at, end - at);
    at = end + 1;
    std::string_view w[5];
    if (first) {
      if (line != "lzma2") return;
      first = false;
    } else if (Words(line, w, 5) && w[0] == "s" && items.empty()) {
      Stream s{w[1], 0, 0, w[4] == "x86,lzma2"};
      uint64_t dictionary = 0;
      if (!ParseDecimal(w[2], &s.Size) || s.Size == 0 || !ParseDecimal(w[3], &dictionary) ||
          dictionary < LZMA_DICT_SIZE_MIN || dictionary > MaxDictionary || (!s.X86 && w[4] != "lzma2") ||
          (!streams.empty() && !(streams.back().Name < s.Name)))
        return;
      s.Dictionary = uint32_t(dictionary);
      streams.push_back(s);
    } else if (Words(line, w, 5) && w[0] == "i") {
      Item i{w[1], nullptr, 0, 0};
      // Names are stored as the installer looks them up, upper-cased, so that each one is found.
      if (!ParseDecimal(w[3], &i.Offset) || !ParseDecimal(w[4], &i.Size) || UpperCaseName(i.Name) != i.Name ||
          (!items.empty() && !(items.back().Name < i.Name)))
        return;
      items.push_back(i);
      streamOf.push_back(w[2]);
    } else {
      return;
    }
  }
  if (first) return;
  // Each stream ends where its last item does (none is empty or unused), so that an item's size
  // cannot be told short without the stream's end showing it.
  std::vector<uint64_t> covered(streams.size(), 0);
  for (size_t k = 0; k < items.size(); ++k) {
    const Stream* s = Named(streams, streamOf[k]);
    if (!s || items[k].Offset > s->Size || items[k].Size > s->Size - items[k].Offset) return;
    items[k].In = s;
    uint64_t& end = covered[size_t(s - streams.data())];
    end = std::max(end, items[k].Offset + items[k].Size);
  }
  for (size_t k = 0; k < streams.size(); ++k)
    if (covered[k] != streams[k].Size) return;
  streams_ = std::move(streams);
  items_ = std::move(items);
  // The items point into the vector they were checked against, which moved with its buffer intact.
}

TPayloadStreams::~TPayloadStreams() = default;

const TPayloadStreams::Item* TPayloadStreams::Find(std::string_view name) const {
  if (items_.empty()) return nullptr;
  return Named(items_, UpperCaseName(name));
}

TPayloadStreams::Decoder* TPayloadStreams::Seek(const Item& item) {
  Decoder* d = nullptr;
  for (auto& c : decoders_)
    if (c->open && c->in == item.In && c->at <= item.Offset && (!d || c->at > d->at)) d = c.get();
  if (!d) {
    for (auto& c : decoders_)
      if (!d || (d->open && (!c->open || c->used < d->used))) d = c.get();
    d->Close();
    const ResourceItem* source = module_ ? module_->Find(RT_RCDATA, item.In->Name) : nullptr;
    if (!source) return nullptr;
    // No distance in a stream reaches back past its start, so a dictionary the size of the
    // stream's decoded bytes is as good as the encoder's larger one.
    const uint64_t memory = std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(item.In->Dictionary, item.In->Size));
    for (auto& c : decoders_)
      if (c.get() != d && c->open && c->memory + memory > MaxOpenDictionary) c->Close();
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof options);
    options.dict_size = uint32_t(memory);
    const lzma_filter plain[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_filter x86[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&d->stream, item.In->X86 ? x86 : plain) != LZMA_OK) {
      d->Close();
      return nullptr;
    }
    d->open = true;
    d->ended = false;
    d->in = item.In;
    d->at = 0;
    d->memory = memory;
    d->stream.next_in = source->Memory;
    d->stream.avail_in = size_t(source->Size);
  }
  d->used = ++clock_;
  // Bytes before the item belong to items written already (or to none): decoded and let go.
  unsigned char skip[16384];
  while (d->at < item.Offset)
    if (!Decode(*d, skip, size_t(std::min<uint64_t>(sizeof skip, item.Offset - d->at)))) return nullptr;
  return d;
}

bool TPayloadStreams::Decode(Decoder& d, unsigned char* out, size_t size) {
  if (!d.open || size > d.in->Size - d.at) return false;
  d.stream.next_out = out;
  d.stream.avail_out = size;
  while (d.stream.avail_out > 0) {
    // A stream that is cut makes no progress, which the library reports as an error, never a wait.
    // Its end may come with the last bytes asked for, never before them.
    const lzma_ret result = d.ended ? LZMA_STREAM_END : lzma_code(&d.stream, LZMA_RUN);
    if (result == LZMA_STREAM_END && d.stream.avail_out == 0) d.ended = true;
    else if (result != LZMA_OK) {
      d.Close();
      return false;
    }
  }
  d.at += size;
  return true;
}

bool TPayloadStreams::AtEnd(Decoder& d) {
  if (!d.open || d.at != d.in->Size) return false;
  unsigned char extra;
  d.stream.next_out = &extra;
  d.stream.avail_out = 1;
  lzma_ret result = d.ended ? LZMA_STREAM_END : LZMA_OK;
  while (result == LZMA_OK && d.stream.avail_out == 1) result = lzma_code(&d.stream, LZMA_RUN);
  const bool ended = result == LZMA_STREAM_END && d.stream.avail_out == 1 && d.stream.avail_in == 0;
  d.Close();
  return ended;
}

PieceWriter::Reader TPayloadStreams::Reader(const Item& item, size_t piece, size_t slots) {
  if (ring_.size() < piece * slots) ring_.assign(piece * slots, 0);
  damaged_ = false;
  // The decoder the item's first piece found; the later pieces go on with it.
  auto decoder = std::make_shared<Decoder*>(nullptr);
  return [this, &item, piece, decoder](uint64_t at, size_t size, size_t slot) -> const unsigned char* {
    unsigned char* buffer = ring_.data() + slot * piece;
    if (at == 0) *decoder = Seek(item);
    Decoder* d = *decoder;
    const bool last = at + size == item.Size;
    const bool ok = d && d->in == item.In && d->at == item.Offset + at && Decode(*d, buffer, size) &&
                    (!last || item.Offset + item.Size != item.In->Size || AtEnd(*d));
    if (!ok) damaged_ = true;
    return ok ? buffer : nullptr;
  };
}
