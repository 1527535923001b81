#pragma once

#include <QByteArray>

#include <vector>

namespace hostos::platform {

// Sets the variable in this process's environment; the programs it starts get the value it had before
// this process first set it here, or go without it when it had none. Any thread.
void setForThisProcessOnly(const char* name, const QByteArray& value);

// The environment a started program gets, as "NAME=value" entries: this process's own, with every
// variable set through setForThisProcessOnly back as it was before. Any thread.
std::vector<QByteArray> childEnvironment();

} // namespace hostos::platform
