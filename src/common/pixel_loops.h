// Loops over every pixel of a frame (the capture's conversion, the marker scan, the death-screen
// counts, and their benchmarks' read floors) are written branch-free so that the compiler
// vectorises them; the build compiles their files at -O3. On x86-64 each such loop is also
// built for AVX-512 and AVX2, and the widest the processor offers is chosen at load time.
//
// This is for the goals of these benchmark rows; before making any of the loops plainer, run
// `bash scripts/bench.sh` and keep every row within its goal:
//   "death heuristic, 1920×1080" and "death heuristic, 1920×1080 death screen (read to the
//   end)" (bench/death_bench.cpp): at most 2× the read floor. A plain branch-free loop measured
//   4.7–5.1× the floor there; these loops, 1.5–1.6×. On an AVX-512 processor (AMD EPYC), against
//   the same cloned floor, these loops measured 0.6× and 1.3–1.4× in the two rows; built for
//   baseline x86-64 alone, 3.0–3.1× and 6.5–6.7×.
//   "marker search, 1920×1080" (bench/capture_bench.cpp): at most 3× the read floor; on that
//   processor 0.9–1.1× with the clones, 1.7–2.4× without.
//   "1920×1080 capture, MIT-SHM" and "1920×1080 capture, MIT-SHM, into new memory (one-off
//   captures)" (bench/x11_capture_bench.cpp): at most 2× the X server's own copy.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VARNEK_PIXEL_LOOP \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VARNEK_PIXEL_LOOP
#endif
