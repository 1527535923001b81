#pragma once

#include <QString>
#include <QUrl>

namespace pageshell {

// A document's origin as the same-origin rule sees it: scheme and host in lower case, the host of an
// international name in its ACE ("xn--") form, and the port with the scheme's default filled in, so
// that "HTTPS://Shop.Example:443/" and "https://shop.example" are one origin. Documents of about:,
// data:, javascript: and file: addresses, and texts that name no host, have an opaque origin, which
// equals no origin, not even itself. Any thread.
class Origin
{
public:
    Origin() = default;

    // The origin of a document at this address; a blob: address has the origin it was made in.
    static Origin of(const QUrl& url);
    // An origin as pages write it (window.location.origin, MessageEvent.origin): "scheme://host[:port]";
    // "null" and anything with a path, a query or a fragment are opaque.
    static Origin fromText(const QString& text);

    bool isOpaque() const { return scheme_.isEmpty(); }
    // "scheme://host" with ":port" only where it is not the scheme's default; "null" when opaque.
    QString toString() const;

    bool operator==(const Origin& other) const;
    bool operator!=(const Origin& other) const { return !(*this == other); }

private:
    QString scheme_;
    QString host_;
    int port_ = -1;
};

} // namespace pageshell
