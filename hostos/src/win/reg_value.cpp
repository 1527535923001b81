/*
 * A typed registry value holding a number or text; its accessors return the caller's default when
 * the stored type does not match the one asked for.
 */
#include "hostos/win/reg_value.h"

namespace hostos::win {

RegValue::RegValue(unsigned long type, int number, const QString& text)
    : type_(type)
    , number_(number)
    , text_(text)
{
}

bool RegValue::toBool(bool defaultValue) const
{
    // A DWORD reads as true when nonzero, so 2 gives true; any other type gives defaultValue.
    return type_ == REG_DWORD ? number_ != 0 : defaultValue;
}

int RegValue::toInt(int defaultValue) const
{
    return type_ == REG_DWORD ? number_ : defaultValue;
}

QString RegValue::toString(const QString& defaultValue) const
{
    return type_ == REG_SZ ? text_ : defaultValue;
}

} // namespace hostos::win
