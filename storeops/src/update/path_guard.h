#pragma once

#include <QString>

// File names that come from the server end up in paths the agent writes; these checks keep every such
// path inside the folder it is meant for.
namespace storeops::update::path_guard {

// One plain path component: not empty, no '/' or '\', no leading '.' (so neither "." nor ".." nor a
// hidden file) and no control character.
bool isPlainFileName(const QString& name);

// The canonical path of `name` inside `folder`; empty when the name is not plain, the folder does not
// exist, or the name resolves (through a symbolic link) to somewhere outside the folder or to a folder.
QString pathInFolder(const QString& folder, const QString& name);

// The deepest folder that holds both, on canonical paths; empty when either does not exist.
QString commonFolder(const QString& first, const QString& second);

} // namespace storeops::update::path_guard
