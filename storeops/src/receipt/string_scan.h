#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Strings are most of a receipt's input text, and most of their bytes need nothing but to be passed
// over. Returns the first byte from `at` that is a quote, a backslash, below 0x20 or 0x7F, looking at
// sixteen bytes at a time while sixteen remain before `limit`; from the first block that does not fit
// before the limit the caller goes on byte by byte. Where the processor has no such instructions the
// caller does all of it.
inline const char* receipt_skip_plain_string_bytes(const char* at, const char* limit)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    while (limit - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A byte is at most 0x1F when the unsigned maximum of it and 0x1F is 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, highestControl), highestControl);
        const __m128i special
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, del), control));
        const int found = _mm_movemask_epi8(special);
        if (found != 0)
            return at + __builtin_ctz(static_cast<unsigned>(found));
        at += 16;
    }
#else
    (void)limit;
#endif
    return at;
}
