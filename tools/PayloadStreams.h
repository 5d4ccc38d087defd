#pragma once
// Compressed payload items. A payload packed with --compress keeps its items as raw LZMA2
// streams: small items one after the other, in list order, in shared streams (many small files
// compress far better as one text than one by one), an item large enough to fill a stream alone in
// a stream of its own under its own name, and an item that does not shrink raw as before. The
// resource PAYLOAD.LZMA2 says which items are compressed, in which stream and where in its decoded
// bytes; an installer without it carries raw items only. Decoding goes forward through a stream,
// so an install in list order decodes each stream once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PieceWriter.h"
#include "platform/Resources.h"

class TPayloadStreams {
 public:
  // Its name holds ".", so no payload item can take it, nor the shared streams' "PAYLOAD.<n>".
  static constexpr const char* ResourceName = "PAYLOAD.LZMA2";
  // The largest dictionary a reader accepts, so that the decoder's memory stays bounded whatever
  // an installer says.
  static constexpr uint32_t MaxDictionary = 32u << 20;

  struct Stream {
    std::string_view Name;  // the resource holding it
    uint64_t Size = 0;      // its decoded bytes
  };
  struct Item {
    std::string_view Name;  // upper case, as the resource names
    const Stream* In = nullptr;
    uint64_t Offset = 0, Size = 0;  // where its bytes lie in the stream's decoded bytes
  };

  // What the packer records: owned texts, any order.
  struct StreamText {
    std::string Name;
    uint64_t Size = 0;
  };
  struct ItemText {
    std::string Name, Stream;
    uint64_t Offset = 0, Size = 0;
  };
  // The resource's bytes for a payload compressed with this dictionary size.
  static std::string ResourceText(uint32_t dictionary, std::vector<StreamText> streams, std::vector<ItemText> items);

  // Reads the module's index. A damaged one (its own digest differs, or anything in it is out of
  // order or out of range) lists nothing, so every compressed item is then missing.
  explicit TPayloadStreams(HMODULE module);
  ~TPayloadStreams();
  TPayloadStreams(const TPayloadStreams&) = delete;
  TPayloadStreams& operator=(const TPayloadStreams&) = delete;

  bool Present() const { return present_; }
  uint32_t Dictionary() const { return dictionary_; }
  // The compressed item of that name (any letter case); null for a raw one.
  const Item* Find(std::string_view name) const;
  const std::vector<Item>& Items() const { return items_; }

  // Gives the item's decoded bytes in order, as PieceWriter reads them: each call the next `size`
  // bytes, in one of `slots` buffers of `piece` bytes kept by this object. Null when the stream
  // cannot give them (missing, cut, damaged, or longer or shorter than the index says); Damaged()
  // then tells so. The last bytes of a stream are given only when the stream ends right there.
  PieceWriter::Reader Reader(const Item& item, size_t piece, size_t slots);
  // True after a reader met a stream that cannot give what the index says.
  bool Damaged() const { return damaged_; }

 private:
  struct Decoder;
  // Moves the decoder to the item's first byte: forward in the stream it is in, else from the
  // start of the item's stream.
  bool Seek(const Item& item);
  // Decodes the next `size` bytes of the current stream into out.
  bool Decode(unsigned char* out, size_t size);
  // True when the current stream ends where the decoder stands and its input is used up.
  bool AtEnd();

  HMODULE module_ = nullptr;
  bool present_ = false, damaged_ = false;
  uint32_t dictionary_ = 0;
  std::vector<Stream> streams_;  // by name, ascending
  std::vector<Item> items_;      // by name, ascending
  std::unique_ptr<Decoder> decoder_;
  std::vector<unsigned char> ring_;
};
