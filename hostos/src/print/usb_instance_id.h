#pragma once

#include <QString>

namespace hostos::print {

// The id text a printing-class printer is stored under: "USB\VID_xxxx&PID_yyyy\<serial>".
struct UsbInstanceId
{
    int vendorId = 0;
    int productId = 0;
    QString serial;

    QString toText() const;
    // False when the text is not of that form (four hexadecimal digits each, a non-empty serial).
    static bool parse(const QString& text, UsbInstanceId& id);
};

} // namespace hostos::print
