// Whether the string functions use their SSE2 paths: where the compiler
// targets SSE2, unless MULTAB_NO_SIMD is defined, which leaves the portable
// loops alone to be built and tested.

#ifndef MULTAB_STRINGS_SIMD_H
#define MULTAB_STRINGS_SIMD_H

#if defined(__SSE2__) && !defined(MULTAB_NO_SIMD)
#define MULTAB_SSE2 1
#include <emmintrin.h>
#else
#define MULTAB_SSE2 0
#endif

#endif  // MULTAB_STRINGS_SIMD_H
