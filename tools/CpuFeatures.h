#pragma once
// What the processor, and the system that runs on it, can run; asked once by the caller.

// True when AVX2 instructions run: the processor has them and the system saves the vector
// registers they use.
bool ProcessorRunsAvx2();
