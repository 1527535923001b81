#pragma once

#include "ksid/text_edits.h"

#include <QStringView>

namespace replaced_masking::ksid {

using toolbox::ksid::TextEdit;
using toolbox::ksid::TextEdits;

// The login key where a run of text outside JSON strings names it.
struct KsidParameters
{
    // The values, each to be blanked.
    TextEdits values;
    // The run ends with the name and its separator: its value is the JSON string written next.
    bool valueIsNextString = false;
};

// "ksid=<value>" as a URL's query and a cookie header write it, and "ksid: <value>" as a header or a
// script's object does: the name in any letter case and with any of its letters, or the separator,
// percent-encoded, not following a character that would make it part of a longer name. A quoted value
// runs to its closing quote; any other to the next character that ends a query's or a cookie's value
// or the text around it, also where that character is percent-encoded (a URL inside another URL's query).
KsidParameters findKsidParameters(QStringView run);

} // namespace replaced_masking::ksid
