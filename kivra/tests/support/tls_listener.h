#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

namespace kivra_test {

// A TLS listener on 127.0.0.1 (free port) with the self-signed certificate of tests/data, which no
// browser trusts; it answers every request with a small page. Serves on the GUI thread's event loop.
class TlsListener : public QTcpServer
{
public:
    TlsListener();
    bool isReady() const { return isListening() && !certificate_.isNull() && !key_.isNull(); }
    QString url(const QString& path) const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate certificate_;
    QSslKey key_;
};

} // namespace kivra_test
