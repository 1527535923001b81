#pragma once

#include <toolbox/json_document.h>
#include <toolbox/utility_structs/resource_file_info.h>

#include <QList>

namespace storeops::update::resource_list {

// The resource files that basis settings list under "resources", read as the settings store reads
// them: each element that is an object with a string "filename" and a string "sha1", in order.
QList<toolbox::utility_structs::ResourceFileInfo> listedIn(const toolbox::JsonDocument& basis);

// True when the new list is not empty and names a file that the old one lacks or lists with
// another SHA-1.
bool hasChanged(const QList<toolbox::utility_structs::ResourceFileInfo>& oldList,
    const QList<toolbox::utility_structs::ResourceFileInfo>& newList);

// True when every file name is one plain path component and no name repeats.
bool hasSafeNames(const QList<toolbox::utility_structs::ResourceFileInfo>& list);

} // namespace storeops::update::resource_list
