#pragma once
// Compressed payload items. A payload packed with --compress keeps its items as raw LZMA2
// streams ("PAYLOAD.<n>"), each optionally behind the x86 branch filter: the items whose bytes
// occur once one after the other, in list order, in one solid stream (many files compress far
// better as one text than one by one), each content that several items share in a small stream of
// its own that every one of them decodes again, and an item that does not shrink raw as before.
// The resource PAYLOAD.LZMA2 says which items are compressed, in which stream and where in its
// decoded bytes; an installer without it carries raw items only. Decoding goes forward through a
// stream, so an install in list order decodes the solid stream once while the shared contents'
// streams are decoded beside it.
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
  // The largest dictionary a reader accepts for a stream, and the most that the decoders kept
  // open at once may hold together, so that the decoders' memory stays bounded whatever an
  // installer says (a stream whose dictionary does not fit beside another's closes that one).
  static constexpr uint32_t MaxDictionary = 32u << 20;
  static constexpr uint64_t MaxOpenDictionary = 40u << 20;

  struct Stream {
    std::string_view Name;    // the resource holding it
    uint64_t Size = 0;        // its decoded bytes
    uint32_t Dictionary = 0;  // what its encoder used
    bool X86 = false;         // behind the x86 branch filter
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
    uint32_t Dictionary = 0;
    bool X86 = false;
  };
  struct ItemText {
    std::string Name, Stream;
    uint64_t Offset = 0, Size = 0;
  };
  // The resource's bytes for a payload of these streams and items.
  static std::string ResourceText(std::vector<StreamText> streams, std::vector<ItemText> items);

  // Reads the module's index. A damaged one (its own digest differs, or anything in it is out of
  // order or out of range) lists nothing, so every compressed item is then missing.
  explicit TPayloadStreams(HMODULE module);
  ~TPayloadStreams();
  TPayloadStreams(const TPayloadStreams&) = delete;
  TPayloadStreams& operator=(const TPayloadStreams&) = delete;

  bool Present() const { return present_; }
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
  // A decoder standing at the item's first byte: one in the item's stream that has not passed it
  // goes forward, else the one used longest ago starts the item's stream afresh. Null when the
  // stream cannot be opened or read up to there.
  Decoder* Seek(const Item& item);
  // Decodes the next `size` bytes of the decoder's stream into out.
  static bool Decode(Decoder& d, unsigned char* out, size_t size);
  // True when the decoder's stream ends where it stands and its input is used up.
  static bool AtEnd(Decoder& d);

  // The solid stream and one shared content's stream are decoded side by side.
  static constexpr size_t kDecoders = 2;
  HMODULE module_ = nullptr;
  bool present_ = false, damaged_ = false;
  std::vector<Stream> streams_;  // by name, ascending
  std::vector<Item> items_;      // by name, ascending
  std::unique_ptr<Decoder> decoders_[kDecoders];
  uint64_t clock_ = 0;  // counts the seeks, for the decoder used longest ago
  std::vector<unsigned char> ring_;
};
