/*
 * JsonDocument keeps a root QJsonObject and addresses nested members by a KeyPath, a list of keys
 * that descends through objects. Reads go through getNode and memberAt, which treat a missing key
 * or a non-object step as absent. Writes go through setInObject and removeFromObject, which
 * rebuild each object along the path because Qt JSON objects are values. Text enters through parse
 * and leaves files through writeFile, and a failed parse keeps the previous root.
 */
#include "toolbox/json_document.h"

#include "common/func.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace toolbox {
namespace {

void setInObject(QJsonObject& object, const JsonDocument::KeyPath& path, int index, const QJsonValue& value)
{
    const QString& key = path.at(index);
    if (index == path.size() - 1) {
        object.insert(key, value);
        return;
    }
    // Qt objects are values, so the child is edited as a copy and must be inserted back. A
    // non-object in the way is replaced: {"a":5} set at a.b to 1 becomes {"a":{"b":1}}.
    const QJsonValue current = object.value(key);
    QJsonObject child = current.isObject() ? current.toObject() : QJsonObject();
    setInObject(child, path, index + 1, value);
    object.insert(key, child);
}

bool removeFromObject(QJsonObject& object, const JsonDocument::KeyPath& path, int index)
{
    const QString& key = path.at(index);
    if (!object.contains(key))
        return false;
    if (index == path.size() - 1) {
        object.remove(key);
        return true;
    }
    // A non-object step becomes an empty object whose contains check then fails, so nothing
    // changes and false is returned.
    QJsonObject child = object.value(key).toObject();
    if (!removeFromObject(child, path, index + 1))
        return false;
    // Written back only after the removal below has succeeded.
    object.insert(key, child);
    return true;
}

// Parses one text for addNode/addObjArray: an object, or an empty one for any other top level.
bool parseObject(const QString& text, QJsonObject& object)
{
    QJsonParseError error;
    const QJsonDocument document = JsonDocument::parse(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    object = document.object();
    return true;
}

QString elementText(const QJsonValue& element)
{
    switch (element.type()) {
    case QJsonValue::Bool:
        // Booleans become "1" and "0", not "true" and "false".
        return element.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double:
        // Default formatting keeps six significant digits: 1234567 becomes "1.23457e+06".
        return QString::number(element.toDouble());
    case QJsonValue::String:
        return element.toString();
    case QJsonValue::Object:
        return JsonDocument::nodeToString(element.toObject());
    default:
        return QString();
    }
}

// Written beside the target and renamed over it on commit: a crash or a full disk leaves the
// previous file as it was, never an empty or torn one.
bool writeFile(
    const QJsonObject& object, const QString& path, std::optional<QFileDevice::Permissions> permissions)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (permissions && !file.setPermissions(*permissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

JsonDocument::JsonDocument(const QString& text)
{
    // Empty text leaves an empty root; a parse failure is logged and also leaves the root empty.
    if (!text.isEmpty()) {
        QString errorText;
        fromString(text, errorText);
    }
}

bool JsonDocument::fromString(const QString& text, QString& errorText)
{
    QJsonParseError error;
    const QJsonDocument document = parse(text.toUtf8(), &error);
    // Set on success too, to Qt's no-error text.
    errorText = error.errorString();
    if (error.error != QJsonParseError::NoError) {
        qDebug().noquote() << "Parse json error: " + errorText << "offset:" << error.offset
                           << "length:" << text.size();
        return false;
    }
    // An array or scalar at the top level is rejected, and the old root stays.
    if (!document.isObject()) {
        qDebug().noquote() << "json is not object, length:" << text.size();
        return false;
    }
    m_root = document.object();
    return true;
}

bool JsonDocument::fromFile(const QString& path)
{
    QString errorText;
    return fromString(common::func::readUTF8FileContent(path), errorText);
}

QString JsonDocument::toString() const
{
    return nodeToString(m_root);
}

QString JsonDocument::toString(const KeyPath& path) const
{
    const QJsonValue node = getNode(m_root, path);
    // A missing node gives an empty string; a node that is not an object prints as an empty
    // object.
    if (node.isUndefined())
        return QString();
    return nodeToString(node.toObject());
}

QString JsonDocument::nodeToString(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QJsonDocument JsonDocument::parse(const QByteArray& text, QJsonParseError* error)
{
    // Qt drops a mark only where it opens a string or a key: there its escape means the same character
    // and reaches the string whole. A mark anywhere else is kept, or breaks the text, as it stands; one
    // after a backslash stays a broken escape rather than becoming an escaped backslash.
    static const QByteArray markOpeningString("\"\xEF\xBB\xBF");
    int at = text.indexOf(markOpeningString);
    if (at < 0)
        return QJsonDocument::fromJson(text, error);
    QByteArray escaped;
    escaped.reserve(text.size() + 8);
    int copied = 0;
    // The search resumes past the last replaced mark, so each mark is escaped once. Each
    // replacement grows the text by three bytes, and the reserve is only a hint.
    for (; at >= 0; at = text.indexOf(markOpeningString, copied)) {
        escaped.append(text.constData() + copied, at - copied).append("\"\\ufeff");
        copied = at + markOpeningString.size();
    }
    escaped.append(text.constData() + copied, text.size() - copied);
    return QJsonDocument::fromJson(escaped, error);
}

bool JsonDocument::toFile(const QString& path) const
{
    return toFile(m_root, path);
}

bool JsonDocument::toFile(const QJsonObject& object, const QString& path)
{
    return writeFile(object, path, std::nullopt);
}

bool JsonDocument::toFile(const QString& path, QFileDevice::Permissions permissions) const
{
    return toFile(m_root, path, permissions);
}

bool JsonDocument::toFile(
    const QJsonObject& object, const QString& path, QFileDevice::Permissions permissions)
{
    return writeFile(object, path, permissions);
}

bool JsonDocument::nodeExist(const KeyPath& path) const
{
    // An empty path names the root, which always exists. With {"a":5}, a exists but a.b does not.
    return !getNode(m_root, path).isUndefined();
}

QStringList JsonDocument::childrenNames(const KeyPath& path) const
{
    return getNode(m_root, path).toObject().keys();
}

QList<QString> JsonDocument::array(const KeyPath& path, const QList<QString>& fallback) const
{
    // An empty path has no member name, so the fallback is returned.
    if (path.isEmpty())
        return fallback;
    const QJsonValue parent = getNode(m_root, path.mid(0, path.size() - 1));
    const QJsonValue member = parent.toObject().value(path.last());
    // A missing or non-array member gives the fallback, but an empty array gives an empty list.
    if (!member.isArray())
        return fallback;
    QList<QString> texts;
    for (const QJsonValue& element : member.toArray()) {
        // Nulls and nested arrays are skipped: ["x", true, 2.5, null, []] gives "x", "1" and
        // "2.5".
        if (element.isBool() || element.isDouble() || element.isString() || element.isObject())
            texts.append(elementText(element));
    }
    return texts;
}

bool JsonDocument::addNode(const QString& text, const KeyPath& path)
{
    QJsonObject object;
    if (!parseObject(text, object))
        return false;
    return setValue(object, path);
}

bool JsonDocument::addObjArray(const QList<QString>& texts, const KeyPath& path)
{
    QJsonArray objects;
    for (const QString& text : texts) {
        QJsonObject object;
        // All or nothing: if one text fails to parse, nothing is stored. An empty list stores an
        // empty array.
        if (!parseObject(text, object))
            return false;
        objects.append(object);
    }
    return setValue(objects, path);
}

bool JsonDocument::removeNode(const KeyPath& path)
{
    // The root itself can't be removed.
    if (path.isEmpty())
        return false;
    return removeFromObject(m_root, path, 0);
}

QJsonValue JsonDocument::getNode(const QJsonObject& object, KeyPath path)
{
    if (path.isEmpty())
        return object;
    // path is taken by value, so takeFirst consumes only this call's copy.
    const QString key = path.takeFirst();
    if (!object.contains(key))
        return QJsonValue(QJsonValue::Undefined);
    // A non-object value here becomes an empty object, so any further key reads as missing. The
    // final value is returned with its own type.
    return getNode(object.value(key).toObject(), path);
}

bool JsonDocument::memberAt(const KeyPath& path, QJsonValue& member) const
{
    // Unlike getNode, this refuses an empty path, and the member it finds may be of any type.
    if (path.isEmpty())
        return false;
    QJsonObject object = m_root;
    for (int i = 0; i < path.size() - 1; ++i) {
        if (!object.contains(path.at(i)))
            return false;
        object = object.value(path.at(i)).toObject();
    }
    if (!object.contains(path.last()))
        return false;
    member = object.value(path.last());
    return true;
}

bool JsonDocument::setJsonValue(const QJsonValue& value, const KeyPath& path)
{
    if (path.isEmpty())
        return false;
    // Any non-empty path succeeds, creating or overwriting objects along the way.
    setInObject(m_root, path, 0, value);
    return true;
}

} // namespace toolbox
