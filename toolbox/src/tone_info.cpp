#include "toolbox/tone_info.h"

#include "record_document.h"

namespace toolbox::utility_structs {

ToneInfo ToneInfo::fromJson(const QString& text)
{
    ToneInfo tone;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return tone;
    tone.id = doc.value(tone.id, 1, "id");
    tone.name = doc.value(tone.name, 1, "name");
    tone.filepath = doc.value(tone.filepath, 1, "filepath");
    return tone;
}

QString ToneInfo::toJson() const
{
    JsonDocument doc;
    doc.setValue(id, 1, "id");
    doc.setValue(name, 1, "name");
    doc.setValue(filepath, 1, "filepath");
    return doc.toString();
}

} // namespace toolbox::utility_structs
