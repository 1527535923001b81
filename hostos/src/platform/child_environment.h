#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace hostos::platform {

// Sets the variable in this process's environment; the programs it starts get the value it had before
// this process first set it here, or go without it when it had none. Any thread.
void setForThisProcessOnly(const char* name, const QByteArray& value);

// Sets the variable, or removes it without a value, in this process's environment and in that of the
// programs it starts alike. Any thread.
void setForEveryone(const char* name, const std::optional<QByteArray>& value);

// Puts every variable set through setForThisProcessOnly back as it was before and forgets it: this
// process and the programs it starts share one environment again. For tests that set an engine up and
// go on to start programs. Any thread.
void restoreEarlierValues();

// The environment a started program gets, as "NAME=value" entries: this process's own, with every
// variable set through setForThisProcessOnly back as it was before. Any thread.
std::vector<QByteArray> childEnvironment();

} // namespace hostos::platform
