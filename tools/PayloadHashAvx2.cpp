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
// The size tests let the compiler leave the short inputs' code out of this build.
uint64_t Whole(const void* data, size_t size) { return size >= kShortest ? XXH3_64bits(data, size) : 0; }
void Reset(void* state) { XXH3_64bits_reset(static_cast<XXH3_state_t*>(state)); }
void Update(void* state, const void* data, size_t size) { XXH3_64bits_update(static_cast<XXH3_state_t*>(state), data, size); }
uint64_t Digest(const void* state) {
  const auto* s = static_cast<const XXH3_state_t*>(state);
  return s->totalLen >= kShortest ? XXH3_64bits_digest(s) : 0;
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
