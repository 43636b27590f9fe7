#pragma once
// Some library code (Qt 6.4 setting up a socket notifier, for one) returns
// with the upper halves of the AVX registers still in use. Until they are
// cleared, every SSE instruction of ours pays for a change of register state:
// converting a 4 MiB Intel HEX file then takes three times as long. Long
// loops clear them first.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace common {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) inline void zeroUpperVectorHalves()
{
    _mm256_zeroupper();
}

inline void clearUpperVectorState()
{
    if (__builtin_cpu_supports("avx"))
        zeroUpperVectorHalves();
}
#else
inline void clearUpperVectorState() {}
#endif

} // namespace common
