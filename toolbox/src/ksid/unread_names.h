#pragma once

#include "ksid/escape_levels.h"
#include "ksid/level_scan.h"

namespace toolbox::ksid {

// Where the first name begins that a reading deeper than `level` could spell, or -1: the name's letters and
// then a separator, each written as itself or by escapes that further readings could read as it ("\\u006B",
// "%256B", "\\k", "%5C%22:"), with at least one such escape among them or in what follows the separator.
// A name this level spells as itself counts only where no shallower reading has read it (it is not among
// `sitesRead`) and escapes follow it: its value is not read whole here.
//
// Read once, left to right, as a machine of a few states: a run of backslashes, or escapes that spell
// nothing but other characters, never counts, so an ordinary text escaped too deeply is kept.
int firstUnreadName(const Level& level, const MaskedSites& sitesRead);

} // namespace toolbox::ksid
