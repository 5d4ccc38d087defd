// Compiled with -mavx2 where the compiler targets x86 (tools/CMakeLists.txt); called only after
// Usable() has seen AVX2 at run time.
#include "tools/PayloadHashAvx2.h"

#if defined(__AVX2__)
// Everything static, so that this build of the functions cannot stand in for the default one.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "tools/CpuFeatures.h"

namespace payload_hash_avx2 {

static_assert(kShortest == XXH3_MIDSIZE_MAX + 1);

bool Usable() { return ProcessorRunsAvx2(); }
// Past the short sizes XXH3_64bits is its long inputs' routine, called here straight away, so
// that this build carries none of the short inputs' code (a test there is not enough for the
// compiler to leave it out).
uint64_t Whole(const void* data, size_t size) {
  return size >= kShortest ? XXH3_hashLong_64b_default(data, size, 0, XXH3_kSecret, sizeof XXH3_kSecret) : 0;
}
void Reset(void* state) { XXH3_64bits_reset(static_cast<XXH3_state_t*>(state)); }
void Update(void* state, const void* data, size_t size) { XXH3_64bits_update(static_cast<XXH3_state_t*>(state), data, size); }
// XXH3_64bits_digest past the short sizes, for a state reset without a seed or a secret of its own:
// the long inputs' steps alone, as in Whole.
uint64_t Digest(const void* state) {
  const auto* s = static_cast<const XXH3_state_t*>(state);
  if (s->totalLen < kShortest) return 0;
  const unsigned char* secret = s->extSecret ? s->extSecret : s->customSecret;
  alignas(XXH_ACC_ALIGN) XXH64_hash_t acc[XXH_ACC_NB];
  XXH3_digest_long(acc, s, secret);
  return XXH3_mergeAccs(acc, secret + XXH_SECRET_MERGEACCS_START, uint64_t(s->totalLen) * XXH_PRIME64_1);
}

}  // namespace payload_hash_avx2

#else

namespace payload_hash_avx2 {

bool Usable() { return false; }
uint64_t Whole(const void*, size_t) { return 0; }
void Reset(void*) {}
void Update(void*, const void*, size_t) {}
uint64_t Digest(const void*) { return 0; }

}  // namespace payload_hash_avx2

#endif
