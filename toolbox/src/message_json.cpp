/*
 * Fills a new message document with a version, a fresh UUID as id, the type "message" and the
 * given name.
 */
#include "toolbox/js/message_json.h"

#include "hostos/hash.h"

namespace toolbox {

MessageJson::MessageJson(const QString& name)
{
    setValue("1.0.0", 1, "kvx");
    setValue(hostos::hash::createUuid(), 1, "id");
    setValue("message", 1, "type");
    setValue(name, 1, "name");
}

} // namespace toolbox
