#pragma once
// The integrity check of the payload. The packer records a digest of every payload item in one more
// RT_RCDATA resource; extraction compares each item with it while writing it, so that a damaged
// installer ends in a failed copy instead of installing wrong bytes.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/PieceWriter.h"
#include "platform/Resources.h"

class TPayloadDigests {
 public:
  // No item name holds ".", since ResourceNameOf replaces it, so no payload item can take this name.
  static constexpr const char* ResourceName = "PAYLOAD.XXH3";

  // Reads the module's digest resource; an installer without one (an older packer's, or packed
  // unchecked) is written as it stands. A damaged resource matches no item.
  explicit TPayloadDigests(HMODULE module);

  // The digest the packer records for an item's bytes.
  static uint64_t DigestOf(const void* data, uint64_t size);
  // The resource's bytes for these items (upper-case names) and their digests.
  static std::string ResourceText(const std::map<std::string, uint64_t>& digests);
  // A digest as the resources write it, 16 lower-case hexadecimal digits, and back; the reading
  // takes exactly that form.
  static std::string DigestText(uint64_t digest);
  static bool ParseDigestText(std::string_view text, uint64_t* digest);

  // True when the installer carries a digest resource, damaged or not.
  bool Present() const { return present_; }
  // True when nothing is checked, or the item's bytes have the digest recorded for its name.
  bool Matches(const ResourceItem& item) const;
  // Writes the item into the file; *written tells how much was stored. Unchecked, this is
  // WriteFileFromResource. Checked, the item goes in pieces, each hashed before it is written while
  // its bytes are still in the processor's cache, and the last piece is written only once the whole
  // item has matched; a mismatch fails like a failed write.
  bool Write(FileHandle& file, const ResourceItem& item, uint64_t* written) const;
  // The same for an item of that name and size whose bytes come from read (decoded ones), in
  // pieces of `piece` bytes with `slots` of them read ahead at most.
  bool Write(FileHandle& file, std::string_view name, uint64_t size, size_t piece, size_t slots,
             const PieceWriter::Reader& read, uint64_t* written) const;

 private:
  // The digest recorded for a name; false when there is none.
  bool Expected(std::string_view name, uint64_t* digest) const;
  // Checks the pieces of an item of that size, shown in order, against the digest.
  PieceCheck Checker(uint64_t size, uint64_t expected) const;

  bool present_ = false;
  std::vector<std::pair<std::string_view, uint64_t>> digests_;  // by name, ascending
};
