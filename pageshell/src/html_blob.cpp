#include "pageshell/html_blob.h"

namespace pageshell {

QString htmlBlobFragment()
{
    return QStringLiteral("kivra-html-document");
}

bool isMarkedHtmlBlob(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0
        && url.fragment(QUrl::FullyEncoded) == htmlBlobFragment();
}

} // namespace pageshell
