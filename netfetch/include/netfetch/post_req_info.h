#pragma once

#include <QMap>
#include <QString>

namespace transporter {

struct PostReqInfo
{
    explicit PostReqInfo(const QString& url);

    QString url;
    QString userAgent; // sent only when not empty
    int timeout = 5; // carried for callers; uploads and posts end through stallTimeout instead
    int stallTimeout = 30; // seconds without a byte moving before the transfer is abandoned
    QString formFieldName; // multipart part that carries formFilePath (uploadFile)
    QString formFilePath;
    QMap<QString, QString> fields; // form-encoded body, or extra parts beside a form file
    QString payload; // body of postPayLoad
    QString proxy; // empty: direct connection
    int proxyType = 0; // libcurl proxy type number, applied with proxy
};

} // namespace transporter
