#include "tools/PayloadDigests.h"

#include <algorithm>
#include <memory>

#include "tools/PayloadHashAvx2.h"

// Header-only, so that every build (the Windows cross build included) needs no library.
#define XXH_INLINE_ALL
#include <xxhash.h>

// The resource's text: a line with the digest of everything after it, then one line per item,
// "<digest> <NAME>", ascending by name; digests are 16 lower-case hexadecimal digits, lines end
// with LF. Item names never hold CR, LF or NUL, since those end a list line.

namespace {

bool WithAvx2() {
  static const bool usable = payload_hash_avx2::Usable();
  return usable;
}

// While the whole is short, a running state's digest is that of the bytes it holds, which is how
// XXH3 digests it too; the test lets the compiler leave the short inputs' code out of the long path.
uint64_t RunningDigest(const XXH3_state_t* state, bool avx2) {
  if (state->totalLen < payload_hash_avx2::kShortest) return XXH3_64bits(state->buffer, size_t(state->totalLen));
  return avx2 ? payload_hash_avx2::Digest(state) : XXH3_64bits_digest(state);
}

}  // namespace

uint64_t TPayloadDigests::DigestOf(const void* data, uint64_t size) {
  return size >= payload_hash_avx2::kShortest && WithAvx2() ? payload_hash_avx2::Whole(data, size_t(size))
                                                             : XXH3_64bits(data, size_t(size));
}

TPayloadDigests::TPayloadDigests(HMODULE module) {
  const ResourceItem* item = module ? module->Find(RT_RCDATA, ResourceName) : nullptr;
  if (!item) return;
  present_ = true;
  const std::string_view text(reinterpret_cast<const char*>(item->Memory), size_t(item->Size));
  uint64_t whole = 0;
  if (text.size() < 17 || text[16] != '\n' || !ParseDigestText(text.substr(0, 16), &whole)) return;
  const std::string_view body = text.substr(17);
  if (DigestOf(body.data(), body.size()) != whole) return;
  std::vector<std::pair<std::string_view, uint64_t>> digests;
  for (size_t at = 0; at < body.size();) {
    const size_t end = body.find('\n', at);
    if (end == std::string_view::npos || end - at < 18 || body[at + 16] != ' ') return;
    uint64_t digest = 0;
    if (!ParseDigestText(body.substr(at, 16), &digest)) return;
    const std::string_view name = body.substr(at + 17, end - at - 17);
    if (!digests.empty() && !(digests.back().first < name)) return;
    digests.emplace_back(name, digest);
    at = end + 1;
  }
  digests_ = std::move(digests);
}

bool TPayloadDigests::Expected(std::string_view name, uint64_t* digest) const {
  auto it = std::lower_bound(digests_.begin(), digests_.end(), name,
                             [](const std::pair<std::string_view, uint64_t>& e, std::string_view n) { return e.first < n; });
  if (it == digests_.end() || it->first != name) return false;
  *digest = it->second;
  return true;
}

bool TPayloadDigests::Matches(const ResourceItem& item) const {
  if (!present_) return true;
  uint64_t expected = 0;
  return Expected(item.Name, &expected) && DigestOf(item.Memory, item.Size) == expected;
}

PieceCheck TPayloadDigests::Checker(uint64_t size, uint64_t expected) const {
  // Each piece comes after the one before it, and the last one is written only if this says yes.
  struct Running {
    XXH3_state_t state;
    uint64_t done = 0;
  };
  auto running = std::make_shared<Running>();
  return [running, size, expected](const unsigned char* bytes, size_t n) {
    // An item that comes whole is hashed in one call, which costs less than the running state.
    if (n == size) return DigestOf(bytes, n) == expected;
    const bool avx2 = WithAvx2();
    XXH3_state_t* state = &running->state;
    if (running->done == 0) avx2 ? payload_hash_avx2::Reset(state) : void(XXH3_64bits_reset(state));
    avx2 ? payload_hash_avx2::Update(state, bytes, n) : void(XXH3_64bits_update(state, bytes, n));
    running->done += n;
    if (running->done < size) return true;
    return RunningDigest(state, avx2) == expected;
  };
}

bool TPayloadDigests::Write(FileHandle& file, const ResourceItem& item, uint64_t* written) const {
  if (!present_) return WriteFileFromResource(file, item, written);
  if (written) *written = 0;
  uint64_t expected = 0;
  if (!Expected(item.Name, &expected)) return false;
  if (item.Size == 0) return DigestOf("", 0) == expected;
  return WriteFileFromResourceChecked(file, item, Checker(item.Size, expected), written);
}

bool TPayloadDigests::Write(FileHandle& file, std::string_view name, uint64_t size, size_t piece, size_t slots,
                            const PieceWriter::Reader& read, uint64_t* written) const {
  if (written) *written = 0;
  uint64_t expected = 0;
  if (present_ && !Expected(name, &expected)) return false;
  const PieceCheck check = present_ ? Checker(size, expected) : PieceCheck([](const unsigned char*, size_t) { return true; });
  // An empty item is still read, so that the reader can tell whether its stream is sound.
  if (size == 0) return read(0, 0, 0) && check(nullptr, 0);
  return PieceWriter::Copy(file, size, piece, slots, read, check, written);
}

bool TPayloadDigests::ParseDigestText(std::string_view text, uint64_t* value) {
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') v = v << 4 | uint64_t(c - '0');
    else if (c >= 'a' && c <= 'f') v = v << 4 | uint64_t(c - 'a' + 10);
    else return false;
  }
  *value = v;
  return true;
}
