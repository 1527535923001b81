#pragma once

#include "ksid/escape_levels.h"
#include "ksid/known_keys.h"
#include "ksid/text_edits.h"

#include <toolbox/ksid_blanking.h>

#include <unordered_map>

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

// Adds the edits that mask the key's values one level of a text spells, in the logged text's positions.
//
// Wherever the name is spelled (not as the end of a longer name, its letters also percent-encoded) and
// followed by quotes or blanks and then ":" or "=" as this level writes them, the value after it is
// masked; a separator or quote written escaped is read at the next level. The strings of the text are not
// paired first: a text cut at its start or holding an inch mark pairs its quotes the wrong way round, and the
// name is found all the same. The level is read once, left to right; each value is passed over once.
// Each value it masks is also noted in `known`, to be taken out wherever else it stands.
void scanLevel(
    const Level& level, KsidMasking masking, TextEdits& edits, MaskedSites& sites, KnownKeys& known);

} // namespace toolbox::ksid
