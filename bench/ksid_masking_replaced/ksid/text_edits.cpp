/*
 * Applies edits by sorting them by start, merging each run of overlapping spans under its first
 * edit's replacement, and copying the untouched stretches between runs once.
 */
#include "ksid/text_edits.h"

#include <algorithm>

namespace replaced_masking::ksid {

QString applied(const QString& text, TextEdits edits)
{
    if (edits.empty())
        return text;
    std::stable_sort(
        edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });
    QString result;
    result.reserve(text.size());
    int copied = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const TextEdit& first = edits[i];
        int end = first.end;
        // Spans that only touch stay apart; on "abcdefghij", [2,5) and [4,8) join into "ab", the
        // first's replacement, then "ij".
        while (i + 1 < edits.size() && edits[i + 1].start < end)
            end = std::max(end, edits[++i].end);
        result += text.midRef(copied, first.start - copied);
        result += first.replacement;
        copied = end;
    }
    result += text.midRef(copied);
    return result;
}

} // namespace replaced_masking::ksid
