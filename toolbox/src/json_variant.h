#pragma once

#include <QJsonArray>
#include <QVariant>

namespace toolbox {

// The element as a variant; an invalid variant outside the array. Every JSON number comes back as a
// double variant, whole ones too (Qt would give qlonglong for those), so that receivers see one
// number type whatever the sender's was.
QVariant variantAt(const QJsonArray& array, int index);

} // namespace toolbox
