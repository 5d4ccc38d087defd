// Built with the default instruction set (unlike the AVX2 code it guards), so it runs anywhere.
#include "tools/CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

// Asked of the processor directly: the compiler's own check brings a table of every processor
// model it knows (some 5 KB of the Windows program) for this one answer.
bool ProcessorRunsAvx2() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // The system must have switched on the saving of the SSE and AVX registers (XCR0 bits 1 and 2).
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & bit_AVX2) != 0;
#else
  return false;
#endif
}
