#pragma once

#include "ksid/text_edits.h"

#include <toolbox/ksid_blanking.h>

#include <QStringView>

namespace replaced_masking::ksid {

using toolbox::KsidMasking;
using toolbox::ksid::TextEdits;

// The edits that mask the login key in a text as maskKsid describes it, in the text's own positions.
//
// The text is read once, as JSON where it looks like JSON and as plain text elsewhere; nothing is parsed
// into a tree or written again, so the edits cost what the text's length does and a cut or malformed text
// is masked as far as it goes. The inside of every string, and every run of plain text that holds escapes,
// is read again with its escapes read, as the text that a reader of that string gets. Each such level
// needs twice the backslashes of the one around it, so a text of n characters holds at most log2(n)
// levels and is read at most that many times.
TextEdits ksidEdits(QStringView text, KsidMasking masking);

} // namespace replaced_masking::ksid
