#pragma once

#include "pageshell/scheme_handler.h"

#include <QHash>
#include <QPointer>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

class QWebEngineUrlRequestJob;

namespace pageshell {

// Serves one custom scheme of the profile through the program's handlers. Qt starts each request on
// the GUI thread, which must not block, so the handler runs on TID_IO and its bytes come back posted.
class SchemeHandlerAdapter : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    SchemeHandlerAdapter(const std::shared_ptr<SchemeHandlerFactory>& factory, const QString& schemeName,
        QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    struct Result
    {
        int status = 404;
        QString mimeType;
        QByteArray data;
    };

    static Result serve(
        const std::shared_ptr<SchemeHandlerFactory>& factory, const QString& schemeName, const QString& url);
    void finish(quint64 number, bool navigation, const Result& result);

    std::shared_ptr<SchemeHandlerFactory> factory_;
    QString schemeName_;
    quint64 nextNumber_ = 0;
    QHash<quint64, QPointer<QWebEngineUrlRequestJob>> jobs_; // GUI thread; a job ends when Qt deletes it
};

} // namespace pageshell
