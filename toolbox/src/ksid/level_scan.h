#pragma once

#include "ksid/escape_levels.h"
#include "ksid/known_keys.h"
#include "ksid/text_edits.h"

#include <toolbox/ksid_blanking.h>

#include <unordered_map>
#include <vector>

namespace toolbox::ksid {

// A name whose value a reading has masked (or found empty): where the masking ends in the logged text, and
// whether the value stopped at an escape that the next reading goes on reading. Where it did not, that
// reading has decided where the value ends, and deeper readings leave the name alone.
struct MaskedSite
{
    int end;
    bool unfinished;
};
// By where the name starts in the logged text.
using MaskedSites = std::unordered_map<int, MaskedSite>;

// A JSON member that LeaveOut takes out, in the logged text's positions: from its name's opening quote to
// its value's end, and what stands around it: the comma before it (or -1 where the object opens before it,
// and then where the blanks after "{" start) and the comma after it (or -1 where the object closes after
// it, and else the first character after that comma's blanks).
struct LeftOutMember
{
    int start;
    int end;
    int commaBefore;
    int afterOpening;
    int commaAfter;
    int afterComma;
};

// What the readings of a text have found in one round.
struct Findings
{
    TextEdits edits;
    MaskedSites sites;
    std::vector<LeftOutMember> leftOut;

    // The edits, with those that leave the members out: members that stand side by side go as one run
    // with one comma, the one before the run where one stands, else the one after it; a run that is all of
    // its object goes with the blanks before it. What stays is the same JSON without them, laid out as
    // before ("{\"ksid\":1,\"KSID\":2,\"x\":1}" leaves "{\"x\":1}", not "{,\"x\":1}").
    TextEdits allEdits() const;
};

// Adds what masks the key's values one level of a text spells, in the logged text's positions.
//
// Wherever the name is spelled (not as the end of a longer name, its letters also percent-encoded) and
// followed by quotes or blanks and then ":" or "=" as this level writes them, the value after it is
// masked; a separator or quote written escaped is read at the next level. The strings of the text are not
// paired first: a text cut at its start or holding an inch mark pairs its quotes the wrong way round, and the
// name is found all the same. The level is read once, left to right; each value is passed over once.
// Each value it masks is also noted in `known`, to be taken out wherever else it stands.
void scanLevel(const Level& level, KsidMasking masking, Findings& findings, KnownKeys& known);

} // namespace toolbox::ksid
