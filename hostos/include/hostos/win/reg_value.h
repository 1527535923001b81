#pragma once

#include <QString>

namespace hostos::win {

// The two value types the store keeps; their numbers are the registry's own.
constexpr unsigned long REG_SZ = 1;
constexpr unsigned long REG_DWORD = 4;

// One text or number value of a registry key, as read when its key was opened or last written
// through that key object. Not guarded: used by one thread at a time.
class RegValue
{
public:
    RegValue(unsigned long type, int number, const QString& text);

    static RegValue fromText(const QString& text) { return RegValue(REG_SZ, 0, text); }
    static RegValue fromNumber(int number) { return RegValue(REG_DWORD, number, QString()); }

    unsigned long type() const { return type_; }

    // For REG_DWORD: number != 0; for any other type the default.
    bool toBool(bool defaultValue = false) const;
    // For REG_DWORD the number; otherwise the default.
    int toInt(int defaultValue = 0) const;
    // For REG_SZ the text; otherwise the default.
    QString toString(const QString& defaultValue = QString()) const;

private:
    unsigned long type_;
    int number_;
    QString text_;
};

} // namespace hostos::win
