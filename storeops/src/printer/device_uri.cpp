#include "device_uri.h"

#include <QFileInfo>
#include <QMap>
#include <QUrl>

namespace storeops {

namespace {

using toolbox::utility_enum::PrinterType;

// The port a network scheme uses when the URI names none.
const QMap<QString, int>& networkSchemes()
{
    static const QMap<QString, int> schemes = {
        { QStringLiteral("socket"), 9100 },
        { QStringLiteral("ipp"), 631 },
        { QStringLiteral("ipps"), 631 },
        { QStringLiteral("lpd"), 515 },
        { QStringLiteral("http"), 80 },
        { QStringLiteral("https"), 443 },
    };
    return schemes;
}

bool isLocalScheme(const QString& scheme)
{
    return scheme == QLatin1String("usb") || scheme == QLatin1String("parallel")
        || scheme == QLatin1String("serial");
}

} // namespace

PrinterAddress printerAddressFromDeviceUri(const QString& deviceUri)
{
    PrinterAddress address;
    const QUrl url(deviceUri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty())
        return address;
    if (isLocalScheme(scheme)) {
        address.type = toolbox::utility_enum::Local;
        // The serial port's device name is what the virtual serial port checks look for.
        address.localPort = scheme == QLatin1String("serial") ? QFileInfo(url.path()).fileName() : deviceUri;
        return address;
    }
    const auto network = networkSchemes().find(scheme);
    if (network == networkSchemes().end() || url.host().isEmpty())
        return address;
    address.type = toolbox::utility_enum::Network;
    // The port is stored with the printer's settings: a password in the URI stays out of them.
    address.localPort = url.toString(QUrl::RemoveUserInfo);
    address.networkAddress = url.host();
    address.networkPort = QString::number(url.port(network.value()));
    return address;
}

} // namespace storeops
