#pragma once

#include <QStringView>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace toolbox::ksid {

// Searches of a text for the few characters a reading stops at. The masking reads every character of a
// text a few times over and stops at few of them: eight are compared at once where the processor can.

// Where the first of the characters `Wanted` stands from `from` on, or the text's size.
template <char16_t... Wanted> int nextOf(QStringView text, int from)
{
    const char16_t* const characters = text.utf16();
    const int size = static_cast<int>(text.size());
    int position = from;
#ifdef __SSE2__
    for (; position + 8 <= size; position += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + position));
        const __m128i found = (... | _mm_cmpeq_epi16(chunk, _mm_set1_epi16(static_cast<short>(Wanted))));
        const int mask = _mm_movemask_epi8(found);
        if (mask != 0)
            return position + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    while (position < size && ((characters[position] != Wanted) && ...))
        ++position;
    return position;
}

// The same for up to four characters known only when the text is read (repeat one to fill the four).
inline int nextOfAny(QStringView text, int from, const char16_t (&wanted)[4])
{
    const char16_t* const characters = text.utf16();
    const int size = static_cast<int>(text.size());
    int position = from;
#ifdef __SSE2__
    const __m128i a = _mm_set1_epi16(static_cast<short>(wanted[0]));
    const __m128i b = _mm_set1_epi16(static_cast<short>(wanted[1]));
    const __m128i c = _mm_set1_epi16(static_cast<short>(wanted[2]));
    const __m128i d = _mm_set1_epi16(static_cast<short>(wanted[3]));
    for (; position + 8 <= size; position += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + position));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, a), _mm_cmpeq_epi16(chunk, b)),
            _mm_or_si128(_mm_cmpeq_epi16(chunk, c), _mm_cmpeq_epi16(chunk, d)));
        const int mask = _mm_movemask_epi8(found);
        if (mask != 0)
            return position + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; position < size; ++position) {
        const char16_t c = characters[position];
        if (c == wanted[0] || c == wanted[1] || c == wanted[2] || c == wanted[3])
            return position;
    }
    return position;
}

} // namespace toolbox::ksid
