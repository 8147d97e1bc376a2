// Loops over every pixel of a frame (the capture's conversion, the marker scan, the death-screen
// counts, and their benchmarks' read floors) are written branch-free so that the compiler
// vectorises them; the build compiles their files at -O3. On x86-64 each such loop is also
// built for AVX-512 and AVX2, and the widest the processor offers is chosen at load time.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VARNEK_PIXEL_LOOP \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VARNEK_PIXEL_LOOP
#endif
