#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

namespace testsupport {

// A TLS listener on 127.0.0.1 (free port) with the self-signed certificate of testsupport/data, which no
// browser trusts; it answers every request with a small page and records the path of each request it
// read (a client that refuses the certificate ends the handshake before sending one). Serves on the event
// loop of the thread it was made on.
class TlsListener : public QTcpServer
{
public:
    TlsListener();
    bool isReady() const { return isListening() && !certificate_.isNull() && !key_.isNull(); }
    QString url(const QString& path) const;
    // The paths requested so far, in order.
    QStringList paths() const { return paths_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate certificate_;
    QSslKey key_;
    QStringList paths_;
};

} // namespace testsupport
