#pragma once

#include <QString>

namespace toolbox {

// A copy of a JSON text fit for the log: the value of every "ksid" member (a profile's login key)
// becomes the empty text, at any depth, also inside strings that themselves hold JSON (records
// travel as JSON texts inside requests and replies). A text that is not JSON has the string values
// of its "ksid" keys blanked at any level of string escaping. Texts without "ksid" come back
// unchanged. Safe to call from any thread.
QString blankKsid(const QString& text);

} // namespace toolbox
