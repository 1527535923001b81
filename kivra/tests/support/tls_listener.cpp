/*
 * Runs a loopback HTTPS listener that loads its certificate and key from the test data folder and
 * answers whatever arrives on a connection with one fixed page, then closes that connection.
 */
#include "support/tls_listener.h"

#include <QFile>
#include <QSslSocket>

namespace kivra_test {

namespace {

// An unreadable file yields an empty array, which leaves the certificate or key null and isReady()
// false.
QByteArray readData(const char* name)
{
    QFile file(QStringLiteral(KIVRA_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TlsListener::TlsListener()
    : certificate_(readData("self_signed.crt"))
    , key_(readData("self_signed.key"), QSsl::Rsa)
{
    // Port 0 lets the system choose a free port; url() reads it back.
    listen(QHostAddress::LocalHost, 0);
}

QString TlsListener::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Certificate and key must be in place before startServerEncryption begins the handshake.
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    // The request is drained unparsed; each read burst gets the same reply, whose Content-Length
    // of 2 matches its body.
    connect(socket, &QSslSocket::readyRead, socket, [socket] {
        socket->readAll();
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

} // namespace kivra_test
