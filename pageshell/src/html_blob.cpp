/*
 * Marks blob URLs as holding program-made HTML. The mark is a fragment made of a fixed prefix plus
 * an HMAC-SHA256 of the URL without its fragment, keyed by a random key made once per process.
 * isMarkedHtmlBlob recomputes that fragment and compares.
 */
#include "pageshell/html_blob.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace pageshell {
namespace {

const QString fragmentStart = QStringLiteral("kivra-html-document-");

} // namespace

QString htmlBlobKey()
{
    // The key is 32 bytes from the system generator, hex-encoded, made on the first call and the
    // same for the rest of the process.
    static const QString key = [] {
        QByteArray bytes(32, '\0');
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return QString::fromLatin1(bytes.toHex());
    }();
    return key;
}

QString htmlBlobFragment(const QString& address)
{
    return fragmentStart
        + QString::fromLatin1(QMessageAuthenticationCode::hash(
            address.toUtf8(), htmlBlobKey().toLatin1(), QCryptographicHash::Sha256)
                                  .toHex());
}

bool isMarkedHtmlBlob(const QUrl& url)
{
    // The address is rebuilt without its fragment and fully encoded, the form in which the
    // fragment must have been made.
    if (url.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) != 0 || !url.hasFragment())
        return false;
    const QString address = url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    return url.fragment(QUrl::FullyEncoded) == htmlBlobFragment(address);
}

} // namespace pageshell
