/*
 * Serves HTTPS on a loopback port the system picks, with a self-signed certificate and key from
 * the test data folder. Each connection is encrypted and gets one fixed "200 ok" reply once its
 * request head is complete, then it is closed. The path of each request is appended to paths_.
 */
#include "testsupport/tls_listener.h"

#include <QFile>
#include <QSslSocket>

namespace testsupport {

namespace {

QByteArray readData(const char* name)
{
    QFile file(QStringLiteral(TESTSUPPORT_DATA_DIR "/") + QString::fromLatin1(name));
    // An empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TlsListener::TlsListener()
    : certificate_(readData("self_signed.crt"))
    , key_(readData("self_signed.key"), QSsl::Rsa)
{
    // Port 0 lets the system choose a free port, which url reads back through serverPort.
    listen(QHostAddress::LocalHost, 0);
}

QString TlsListener::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    // Parented to the listener, and deleted later once it disconnects.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
        // The request's head may take several reads; it is answered once whole.
        const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        // The "answered" flag keeps a connection to one reply even when more bytes come after the
        // head.
        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // "GET /a?b HTTP/1.1" yields "/a?b"; a request line without a blank records an empty
        // string.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        paths_ << (requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString());
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Started only after certificate and key are set, so the handshake uses them.
    socket->startServerEncryption();
}

} // namespace testsupport
