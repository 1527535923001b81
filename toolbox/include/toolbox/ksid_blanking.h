#pragma once

#include <QString>

namespace toolbox {

// How a login key leaves a text on its way to the log: its value becomes the empty text, or the
// member is left out.
enum class KsidMasking { Blank, LeaveOut };

// A copy of a text fit for the log: every JSON member whose decoded name is "ksid" in any letter case
// (a profile's login key, however its name is escaped) is masked, at any depth, also inside strings
// that themselves hold JSON (records travel as JSON texts inside requests and replies). A text that is
// not JSON, and every string in a JSON text, has the string values of its "ksid" keys blanked at any
// level of string escaping, and the value of "ksid=" blanked where a URL's query or a cookie header
// holds it ("?ksid=&a=1", "Cookie: ksid=; b=2"). Texts without the key come back unchanged; a masked
// JSON text is written again indented (LeaveOut), or indented when it had line breaks and else
// compact (Blank). Safe to call from any thread.
QString maskKsid(const QString& text, KsidMasking masking);

// maskKsid with KsidMasking::Blank.
QString blankKsid(const QString& text);

} // namespace toolbox
