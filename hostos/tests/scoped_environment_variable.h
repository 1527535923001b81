/*
 * Saves whether a named environment variable is set, and its value, then sets or removes it. The
 * destructor puts that earlier state back.
 */
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdlib>

// Sets (or, given nullptr, unsets) an environment variable for one test and puts the earlier value back
// afterwards.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value)
        : name_(name)
        , hadValue_(qEnvironmentVariableIsSet(name))
        , previous_(qgetenv(name))
    {
        qputenv(name, value);
    }

    ScopedEnvironmentVariable(const char* name, std::nullptr_t)
        : name_(name)
        , hadValue_(qEnvironmentVariableIsSet(name))
        , previous_(qgetenv(name))
    {
        qunsetenv(name);
    }

    ~ScopedEnvironmentVariable()
    {
        // The saved flag decides, not previous_, because qgetenv gives an empty array both for an
        // unset variable and for one set to empty.
        if (hadValue_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    // Only the pointer is kept, so the name's storage must outlive this object.
    const char* name_;
    bool hadValue_;
    QByteArray previous_;
};
