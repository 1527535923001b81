#pragma once

#include "toolbox/json_document.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

// A record's keys written once: a table of fields (key, member, fallback) that drives both reading
// and writing the record's JSON, and the settings store's reads and writes of the same members.
//
//     inline const auto toneInfoFields = std::make_tuple(
//         field("id", &ToneInfo::id), field("name", &ToneInfo::name));
//
// A member that is absent, or of another JSON type, reads as the field's fallback: the member's
// value in a default-made record unless the field names another one.
namespace toolbox::utility_structs {

template <class Record, class T> struct RecordField
{
    const char* key;
    T Record::*member;
    std::optional<T> fallback;
};

// A member that is itself a record, kept as an object under the key.
template <class Record, class Sub, class SubFields> struct NestedRecordField
{
    const char* key;
    Sub Record::*member;
    const SubFields& fields;
};

template <class Record, class T> RecordField<Record, T> field(const char* key, T Record::*member)
{
    return { key, member, std::nullopt };
}

template <class Record, class T, class Fallback>
RecordField<Record, T> field(const char* key, T Record::*member, const Fallback& fallback)
{
    return { key, member, T(fallback) };
}

template <class Record, class Sub, class SubFields>
NestedRecordField<Record, Sub, SubFields> nested(
    const char* key, Sub Record::*member, const SubFields& fields)
{
    return { key, member, fields };
}

namespace record_detail {

inline JsonDocument::KeyPath below(const JsonDocument::KeyPath& base, const char* key)
{
    return JsonDocument::KeyPath(base) << QString::fromUtf8(key);
}

template <class T> T readValue(const JsonDocument& doc, const JsonDocument::KeyPath& path, const T& fallback)
{
    return doc.value(path, fallback);
}

// One entry per element, so positions stay aligned; anything but a string is an empty text. A
// missing list reads as an empty one.
inline QStringList readValue(const JsonDocument& doc, const JsonDocument::KeyPath& path, const QStringList&)
{
    QStringList texts;
    for (const QJsonValue& element : doc.value(path, QJsonArray()))
        texts.append(toolbox::value(element, QString()));
    return texts;
}

template <class T> bool writeValue(JsonDocument& doc, const JsonDocument::KeyPath& path, const T& value)
{
    return doc.setValue(value, path);
}

inline bool writeValue(JsonDocument& doc, const JsonDocument::KeyPath& path, const QStringList& value)
{
    return doc.setValue(QJsonArray::fromStringList(value), path);
}

template <class Record, class T>
void readField(const JsonDocument& doc, const JsonDocument::KeyPath& base, Record& record,
    const RecordField<Record, T>& f)
{
    const T fallback = f.fallback ? *f.fallback : record.*f.member;
    record.*f.member = readValue(doc, below(base, f.key), fallback);
}

template <class Record, class T>
bool writeField(JsonDocument& doc, const JsonDocument::KeyPath& base, const Record& record,
    const RecordField<Record, T>& f)
{
    return writeValue(doc, below(base, f.key), record.*f.member);
}

template <class Record, class Sub, class SubFields>
void readField(const JsonDocument& doc, const JsonDocument::KeyPath& base, Record& record,
    const NestedRecordField<Record, Sub, SubFields>& f);
template <class Record, class Sub, class SubFields>
bool writeField(JsonDocument& doc, const JsonDocument::KeyPath& base, const Record& record,
    const NestedRecordField<Record, Sub, SubFields>& f);

} // namespace record_detail

// Reads every field of the table from below the base path into the record.
template <class Record, class Fields>
void readFields(
    const JsonDocument& doc, const JsonDocument::KeyPath& base, Record& record, const Fields& fields)
{
    std::apply([&](const auto&... f) { (record_detail::readField(doc, base, record, f), ...); }, fields);
}

// Writes every field of the table below the base path, creating the objects on the way and keeping
// any other member there; true when every value was set.
template <class Record, class Fields>
bool writeFields(
    JsonDocument& doc, const JsonDocument::KeyPath& base, const Record& record, const Fields& fields)
{
    return std::apply(
        [&](const auto&... f) { return (record_detail::writeField(doc, base, record, f) & ... & true); },
        fields);
}

// fromJson and toJson of a record: the default record for a text that is not a JSON object.
template <class Record, class Fields> Record recordFromJson(const QString& text, const Fields& fields)
{
    Record record;
    JsonDocument doc;
    QString errorText;
    if (doc.fromString(text, errorText))
        readFields(doc, {}, record, fields);
    return record;
}

template <class Record, class Fields> QString recordToJson(const Record& record, const Fields& fields)
{
    JsonDocument doc;
    writeFields(doc, {}, record, fields);
    return doc.toString();
}

namespace record_detail {

template <class Record, class Sub, class SubFields>
void readField(const JsonDocument& doc, const JsonDocument::KeyPath& base, Record& record,
    const NestedRecordField<Record, Sub, SubFields>& f)
{
    readFields(doc, below(base, f.key), record.*f.member, f.fields);
}

template <class Record, class Sub, class SubFields>
bool writeField(JsonDocument& doc, const JsonDocument::KeyPath& base, const Record& record,
    const NestedRecordField<Record, Sub, SubFields>& f)
{
    return writeFields(doc, below(base, f.key), record.*f.member, f.fields);
}

} // namespace record_detail

} // namespace toolbox::utility_structs
