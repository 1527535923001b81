#pragma once

#include "toolbox/json_document.h"

#include <QString>

namespace toolbox {

// An unsolicited notice to a page: {"kvx": "1.0.0", "id", "type": "message", "name"}, with a fresh
// upper-case UUID (no braces) as id.
class MessageJson : public JsonDocument
{
public:
    explicit MessageJson(const QString& name);
};

} // namespace toolbox
