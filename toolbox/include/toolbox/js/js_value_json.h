#pragma once

#include "toolbox/js/js_value.h"

#include <QJsonValue>

namespace toolbox {

// The engine-neutral form of a JSON value, with the page's number rule: a number that is whole and
// within int32 is an int, any other number a double (Qt's JSON already folds -0 into 0). Arrays
// become lists, objects dictionaries, undefined an invalid value.
JsValue jsValueFromJson(const QJsonValue& json);

} // namespace toolbox
