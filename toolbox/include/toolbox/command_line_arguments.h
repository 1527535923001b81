#pragma once

#include <QString>
#include <QStringList>

namespace toolbox {

// Every argument of the program as main() received it, the program path first.
class CommandLineArguments
{
public:
    CommandLineArguments(int argc, const char* const* argv);

    QStringList arguments() const { return arguments_; }
    // True when some argument equals text exactly (case-sensitive).
    bool hasSwitch(const QString& text) const;

private:
    QStringList arguments_;
};

} // namespace toolbox
