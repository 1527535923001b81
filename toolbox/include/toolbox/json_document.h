#pragma once

#include "common/qstring_conversion.h"
#include "toolbox/json_value.h"

#include <QByteArray>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <type_traits>

namespace toolbox {

namespace json_detail {

template <class T>
inline constexpr bool isStorable
    = std::is_same_v<T,
          int> || std::is_same_v<T, bool> || std::is_same_v<T, QString> || std::is_same_v<T, const char*> || std::is_same_v<T, QJsonArray> || std::is_same_v<T, QJsonObject> || std::is_same_v<T, QJsonValue>;

template <class T>
inline constexpr bool isReadable
    = std::is_same_v<T,
          int> || std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, QString> || std::is_same_v<T, QJsonArray> || std::is_same_v<T, QJsonObject> || std::is_same_v<T, QJsonValue>;

template <class Key>
inline constexpr bool isKeyText
    = std::is_same_v<Key, const char*> || std::is_same_v<Key, char*> || std::is_same_v<Key, std::nullptr_t>;

inline QJsonValue toJson(int v)
{
    return QJsonValue(v);
}
inline QJsonValue toJson(bool v)
{
    return QJsonValue(v);
}
inline QJsonValue toJson(const QString& v)
{
    return QJsonValue(v);
}
inline QJsonValue toJson(const char* v)
{
    return QJsonValue(QString::fromUtf8(v));
}
inline QJsonValue toJson(const QJsonArray& v)
{
    return QJsonValue(v);
}
inline QJsonValue toJson(const QJsonObject& v)
{
    return QJsonValue(v);
}
inline QJsonValue toJson(const QJsonValue& v)
{
    return v;
}

// The first `count` keys, null ones skipped. A count below 0 or above the number of keys given
// names no path at all, so the call fails instead of reading past its arguments.
template <class... Keys> std::optional<QList<QString>> countedPath(int count, Keys... keys)
{
    static_assert((isKeyText<Keys> && ...), "keys of a counted key path are const char* texts");
    if (count < 0 || count > static_cast<int>(sizeof...(Keys)))
        return std::nullopt;
    const char* texts[] = { keys..., nullptr };
    QList<QString> path;
    for (int i = 0; i < count; ++i) {
        if (texts[i])
            path.append(common::get_qstring(texts[i]));
    }
    return path;
}

} // namespace json_detail

// One JSON object with typed reads and writes along key paths, written as indented UTF-8 text
// (four spaces, keys ascending, final line feed). A path lists member names, outermost first; the
// empty path names the root. Every path operation also comes in a counted form: an int count and
// that many `const char*` keys, last among the arguments (null keys are skipped).
// Values: copies are independent. One thread at a time per object.
class JsonDocument
{
public:
    using KeyPath = QList<QString>;

    // An empty document, or the object parsed from a non-empty text (see fromString).
    explicit JsonDocument(const QString& text = QStringLiteral("{}"));

    // Replaces the root with the parsed object. On a parse error or a top level that is not an
    // object the root stays as it was, and only Qt's error text, its offset and the input length
    // reach the debug output: inputs hold settings and login keys.
    bool fromString(const QString& text, QString& errorText);
    bool fromFile(const QString& path);

    QString toString() const;
    // The object at the path; a null string when the path is missing, "{}" text when the path ends
    // at a member that is not an object.
    QString toString(const KeyPath& path) const;
    template <class... Keys> QString toString(int count, Keys... keys) const
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path ? toString(*path) : QString();
    }
    static QString nodeToString(const QJsonObject& object);

    // Parses the text as QJsonDocument::fromJson does, except that a string whose first character is
    // U+FEFF keeps it: Qt reads each string's UTF-8 on its own and drops a byte-order mark at its start,
    // so a stored "\ufeffX" would come back as "X", and a name "\ufeffX" would replace a member "X".
    // Every JSON text this system writes and reads again goes through here.
    static QJsonDocument parse(const QByteArray& text, QJsonParseError* error = nullptr);

    // Replaces the file whole, or leaves it as it was when any step fails.
    bool toFile(const QString& path) const;
    static bool toFile(const QJsonObject& object, const QString& path);
    // The same, and the file gets exactly these permissions before its first byte is written, so a
    // file that holds secrets is never readable by others, not even while it is being written.
    bool toFile(const QString& path, QFileDevice::Permissions permissions) const;
    static bool toFile(const QJsonObject& object, const QString& path, QFileDevice::Permissions permissions);

    bool nodeExist(const KeyPath& path) const;
    template <class... Keys> bool nodeExist(int count, Keys... keys) const
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path && nodeExist(*path);
    }

    QStringList childrenNames(const KeyPath& path) const;
    template <class... Keys> QStringList childrenNames(int count, Keys... keys) const
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path ? childrenNames(*path) : QStringList();
    }

    // The array at the path as texts: booleans as "1"/"0", numbers in QString::number's form,
    // strings as they are, objects as indented text; nulls and nested arrays add nothing.
    QList<QString> array(const KeyPath& path, const QList<QString>& fallback) const;
    template <class... Keys>
    QList<QString> array(const QList<QString>& fallback, int count, Keys... keys) const
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path ? array(*path, fallback) : fallback;
    }

    // Stores the object parsed from the text (an empty object for a top-level array).
    bool addNode(const QString& text, const KeyPath& path);
    template <class... Keys> bool addNode(const QString& text, int count, Keys... keys)
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path && addNode(text, *path);
    }

    // Stores an array of the parsed objects; nothing when one text fails to parse.
    bool addObjArray(const QList<QString>& texts, const KeyPath& path);
    template <class... Keys> bool addObjArray(const QList<QString>& texts, int count, Keys... keys)
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path && addObjArray(texts, *path);
    }

    bool removeNode(const KeyPath& path);
    template <class... Keys> bool removeNode(int count, Keys... keys)
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path && removeNode(*path);
    }

    // Creates the objects along the path; a non-object in the way is replaced. False only for the
    // empty path.
    template <class T>
    std::enable_if_t<json_detail::isStorable<std::decay_t<const T>>, bool> setValue(
        const T& value, const KeyPath& path)
    {
        return setJsonValue(json_detail::toJson(value), path);
    }
    template <class T, class... Keys>
    std::enable_if_t<json_detail::isStorable<std::decay_t<const T>>, bool> setValue(
        const T& value, int count, Keys... keys)
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path && setValue(value, *path);
    }

    // The member at the path when it holds exactly a T (see toolbox::value), else the fallback.
    template <class T>
    std::enable_if_t<json_detail::isReadable<T>, T> value(const KeyPath& path, const T& fallback) const
    {
        QJsonValue member;
        return memberAt(path, member) ? toolbox::value(member, fallback) : fallback;
    }
    template <class T, class... Keys>
    std::enable_if_t<json_detail::isReadable<T>, T> value(const T& fallback, int count, Keys... keys) const
    {
        const auto path = json_detail::countedPath(count, keys...);
        return path ? value(*path, fallback) : fallback;
    }

private:
    // An object, or undefined when a key along the path is missing.
    static QJsonValue getNode(const QJsonObject& object, KeyPath path);
    bool memberAt(const KeyPath& path, QJsonValue& member) const;
    bool setJsonValue(const QJsonValue& value, const KeyPath& path);

    QJsonObject m_root;
};

} // namespace toolbox
