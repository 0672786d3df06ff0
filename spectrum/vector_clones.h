// The record's inner loops are built twice where the compiler can: for the
// x86-64 baseline (two doubles per vector) and for AVX2 (four), chosen when
// the program starts by what the processor has. Both run the same
// operations in the same order, without fused multiply-add, so the results
// are the same to the last bit on any machine; only the speed differs.
#pragma once

#if defined(KOLMAREN_VECTOR_CLONES)
// given by the build
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KOLMAREN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOLMAREN_VECTOR_CLONES
#endif
