/*
 * Reads the resource list out of basis settings, compares two such lists by file name and SHA-1,
 * and checks that the names can serve as file names in one folder.
 */
#include "update/resource_list.h"

#include "update/path_guard.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace storeops::update::resource_list {

using toolbox::utility_structs::ResourceFileInfo;

QList<ResourceFileInfo> listedIn(const toolbox::JsonDocument& basis)
{
    QList<ResourceFileInfo> files;
    for (const QJsonValue& element : basis.value(QJsonArray(), 1, "resources")) {
        const QJsonObject file = element.toObject();
        const QJsonValue name = file.value(QLatin1String("filename"));
        const QJsonValue sha1 = file.value(QLatin1String("sha1"));
        // An element lacking either string field is skipped instead of failing the whole list.
        if (name.isString() && sha1.isString())
            files.append({ name.toString(), sha1.toString() });
    }
    return files;
}

bool hasChanged(const QList<ResourceFileInfo>& oldList, const QList<ResourceFileInfo>& newList)
{
    for (const ResourceFileInfo& file : newList) {
        const auto old = std::find_if(oldList.cbegin(), oldList.cend(),
            [&file](const ResourceFileInfo& entry) { return entry.filename == file.filename; });
        // Only the new list is walked, so files dropped from the old list are no change; digests
        // compare without case, so "AB" matches "ab".
        if (old == oldList.cend() || old->sha1.compare(file.sha1, Qt::CaseInsensitive) != 0)
            return true;
    }
    return false;
}

bool hasSafeNames(const QList<ResourceFileInfo>& list)
{
    QSet<QString> seen;
    for (const ResourceFileInfo& file : list) {
        // A repeated name would point two downloads at one destination, so the first repeat
        // rejects the whole list.
        if (!path_guard::isPlainFileName(file.filename) || seen.contains(file.filename))
            return false;
        seen.insert(file.filename);
    }
    return true;
}

} // namespace storeops::update::resource_list
