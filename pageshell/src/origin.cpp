#include "pageshell/origin.h"

#include <QHash>
#include <QSet>

namespace pageshell {
namespace {

// The schemes whose documents take an origin from nowhere or from their opener: never one to trust.
bool hasOpaqueOrigin(const QString& scheme)
{
    static const QSet<QString> opaque { QStringLiteral("about"), QStringLiteral("data"),
        QStringLiteral("javascript"), QStringLiteral("file") };
    return opaque.contains(scheme);
}

int defaultPort(const QString& scheme)
{
    static const QHash<QString, int> ports { { QStringLiteral("http"), 80 }, { QStringLiteral("https"), 443 },
        { QStringLiteral("ws"), 80 }, { QStringLiteral("wss"), 443 }, { QStringLiteral("ftp"), 21 } };
    return ports.value(scheme, -1);
}

} // namespace

Origin Origin::of(const QUrl& url)
{
    Origin origin;
    if (!url.isValid())
        return origin;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("blob")) {
        const QUrl inner(url.path(QUrl::FullyEncoded));
        return inner.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0 ? origin : of(inner);
    }
    // The ACE form: an international name and its "xn--" spelling are one host.
    const QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (scheme.isEmpty() || host.isEmpty() || hasOpaqueOrigin(scheme))
        return origin;
    origin.scheme_ = scheme;
    origin.host_ = host;
    origin.port_ = url.port(defaultPort(scheme));
    return origin;
}

Origin Origin::fromText(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return Origin();
    return of(url);
}

QString Origin::toString() const
{
    if (isOpaque())
        return QStringLiteral("null");
    // An IPv6 address is written in brackets, as in an address.
    const QString host
        = host_.contains(QLatin1Char(':')) ? QLatin1Char('[') + host_ + QLatin1Char(']') : host_;
    QString text = scheme_ + QStringLiteral("://") + host;
    if (port_ != -1 && port_ != defaultPort(scheme_))
        text += QLatin1Char(':') + QString::number(port_);
    return text;
}

bool Origin::operator==(const Origin& other) const
{
    return !isOpaque() && !other.isOpaque() && scheme_ == other.scheme_ && host_ == other.host_
        && port_ == other.port_;
}

} // namespace pageshell
