#pragma once

#include <QByteArray>

// The Qt layer hands the library an order or summary text in the JSON document's normalised form
// (keys sorted, numbers and escapes rewritten, the last of duplicate keys kept). Parsing and writing
// that form costs more than the receipt itself, so a text that the library reads exactly as it would
// read the normalised form goes as it is. Runs on the caller's thread; keeps no state.
namespace storeops::print_cmd_formater {

// True when `utf8` is a JSON object that the JSON document accepts and whose normalised form the
// library reads the same: strict JSON with no duplicate key in any object, no \u escape, no negative
// zero and no number of more than 15 digits or with an exponent, nested at most 64 deep.
// Anything else is false, and the caller normalises; false never means the text is wrong.
// `utf8` must keep the NUL a byte array normally has after its data (not one of fromRawData).
bool isDirectText(const QByteArray& utf8);

} // namespace storeops::print_cmd_formater
