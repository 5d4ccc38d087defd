#pragma once
// XXH3 (64 bits) built for AVX2, used when the processor has it: the payload check then costs about
// half as much per byte as with the default instruction set, which the rest of the program keeps so
// that it runs on any x86 processor. The digests are the same either way.
#include <cstddef>
#include <cstdint>

namespace payload_hash_avx2 {

// Inputs up to this size are hashed by code that is the same for every instruction set, so the
// caller hashes them with the default build and only longer ones come here.
constexpr size_t kShortest = 241;

// True when this build has the AVX2 code and the processor (and its system) can run it.
bool Usable();
// The digest of at least kShortest bytes (0 for fewer).
uint64_t Whole(const void* data, size_t size);
// A running hash over pieces; state points to an XXH3_state_t. Digest takes a state that has
// taken at least kShortest bytes (0 for fewer).
void Reset(void* state);
void Update(void* state, const void* data, size_t size);
uint64_t Digest(const void* state);

}  // namespace payload_hash_avx2
