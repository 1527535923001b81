#pragma once

#include <QString>

// Readers of a text as the programs that receive it read it, for the login key masking's fuzz target:
// whether any of them finds a login key with a value other than the empty one in the text.
namespace ksid_fuzz {

// A JSON reader, of the text and of the JSON texts held in its strings; a web server's reader of a URL's
// query or a form (split at "&" and ";", each name and value percent-decoded, the value ending at "#");
// a reader of cookie headers (pairs split at ";") and of headers ("ksid: value" on a line of its own). What
// one reader decodes (a string's text, a query's value, a cookie's value) is read again by all of them, a
// few levels down: an address inside a query value, JSON inside an address.
bool readsKey(const QString& text);

} // namespace ksid_fuzz
