/*
 * Answers the fake agent's getBinaryResource with the file under the test-data folder named by the
 * request's first parameter, Base64-encoded, under the id taken from the request's JSON text; a
 * path holding ".." or a file that will not open gets a failed reply with no id.
 */
#include "support/pack_pages.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivra_test {

std::string servePackFile(const testsupport::FakeAgent::Request& request)
{
    const QString path = request.parameters.at(0).toString();
    QFile file(QDir(QStringLiteral(KIVRA_TEST_DATA_DIR)).filePath(path));
    if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly))
        return testsupport::FakeAgent::replyText(QString(), false);
    const QString id
        = QJsonDocument::fromJson(QByteArray::fromStdString(request.text)).object().value("id").toString();
    return testsupport::FakeAgent::replyText(
        id, true, QJsonArray { QString::fromLatin1(file.readAll().toBase64()) });
}

} // namespace kivra_test
