#include "toolbox/ksid_blanking.h"

#include "ksid/char_search.h"
#include "ksid/escape_levels.h"
#include "ksid/level_scan.h"
#include "ksid/spelling.h"
#include "ksid/text_edits.h"
#include "ksid/unread_names.h"

#include <algorithm>

namespace toolbox {
namespace {

// Records travel as JSON texts inside the strings of requests, and those requests inside log lines, and
// addresses percent-encoded inside queries: a few levels deep at most. Where a text's escapes go deeper,
// only what a deeper reading could read as the name is held back.
constexpr int kDeepestReading = 7;
// Masking a masked text changes nothing after one round in all but crafted texts; a text that has not
// settled by then is held back whole.
constexpr int kRounds = 4;

// Notes written in place of what is held back: no spelling of the name, no escape, nothing to mask.
QString withheldNote(int length, const char* reason)
{
    return QStringLiteral("<%1 chars withheld: %2>").arg(length).arg(QLatin1String(reason));
}

// A text can only name the key when a letter of its name can be read from it: the letter itself (in a
// case that folds to it), or an escape that reads as one.
bool mayNameKsid(QStringView text)
{
    return ksid::nextOf<u'\\', u'%', u'k', u'K', ksid::kKelvinSign>(text, 0) < text.size();
}

// Where the run of non-blank characters that holds `position` starts, or the run before it where the two
// stand as a name, a separator and its value ("ksid = \\..."): the note that stands for what is held back
// must not be read as a value.
int heldBackStart(const QString& text, int position)
{
    int runStart = position;
    for (;;) {
        while (runStart > 0 && !text.at(runStart - 1).isSpace())
            --runStart;
        int before = runStart;
        while (before > 0 && (text.at(before - 1) == QLatin1Char(' ') || text.at(before - 1) == '\t'))
            --before;
        if (before == 0
            || (text.at(before - 1) != QLatin1Char(':') && text.at(before - 1) != QLatin1Char('=')))
            return runStart;
        runStart = before - 1;
    }
}

// Where the line that holds `position` ends in the logged text.
int lineEnd(const QString& text, int position)
{
    while (position < text.size() && text.at(position) != QLatin1Char('\n') && text.at(position) != '\r')
        ++position;
    return position;
}

// The text with the run of non-blank characters that holds `name`, and the rest of its line, held back: the
// value of a name spelled with escapes not yet read could run on to the line's end. The edits elsewhere
// are made.
QString heldBackFrom(const QString& text, const ksid::TextEdits& edits, int name)
{
    const int runStart = heldBackStart(text, name);
    const int runEnd = lineEnd(text, name);
    ksid::TextEdits held { { runStart, runEnd,
        withheldNote(runEnd - runStart, "escaped deeper than the log reads") } };
    held.insert(held.end(), edits.begin(), edits.end());
    return ksid::applied(text, std::move(held));
}

QString maskedOnce(const QString& text, KsidMasking masking, ksid::Readings& readings, ksid::KnownKeys& known)
{
    if (!mayNameKsid(text))
        return text;
    ksid::Findings findings;
    for (ksid::Level level = ksid::Readings::logged(text);; level = readings.next(level)) {
        const bool deepest = level.depth == kDeepestReading;
        // Looked for before the level's own names are read: a name this level spells counts only where no
        // shallower reading has read it.
        const int unread = deepest ? ksid::firstUnreadName(level, findings.sites) : -1;
        ksid::scanLevel(level, masking, findings, known);
        if (unread >= 0)
            return heldBackFrom(text, findings.allEdits(), level.origin(unread));
        if (deepest || !level.mayHoldEscape || ksid::firstEscape(level.text) < 0)
            return ksid::applied(text, findings.allEdits());
    }
}

} // namespace

QString maskKsid(const QString& text, KsidMasking masking)
{
    ksid::Readings& readings = ksid::Readings::forText(text);
    ksid::KnownKeys known;
    QString masked = text;
    // Whether the last round's taking out of known keys took any out, and with how many found values.
    bool tookOut = true;
    std::size_t takenOutWith = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString once = maskedOnce(masked, masking, readings, known);
        const bool edited = !once.isSharedWith(masked) && once != masked;
        // Nothing new to take out of a text that the last taking out left as it was.
        if (!edited && !tookOut && known.foundCount() == takenOutWith)
            return masked;
        // The values found under the name are taken out wherever else they stand too, as are the keys the
        // programs remembered: a key whose name is spelled past the rules is taken out all the same.
        QString again = known.takenOut(once);
        tookOut = !again.isSharedWith(once);
        takenOutWith = known.foundCount();
        if (!edited && !tookOut)
            return masked;
        masked = std::move(again);
    }
    return withheldNote(text.size(), "the log copy did not settle");
}

QString blankKsid(const QString& text)
{
    return maskKsid(text, KsidMasking::Blank);
}

void rememberKsid(const QString& key)
{
    ksid::rememberKey(key);
}

} // namespace toolbox
