#pragma once

#include <QJsonObject>
#include <QString>

namespace toolbox::data_embedding {

// The computer block sent with every usage event; each field under the key of its own name.
struct PCInfo
{
    QString osv;
    QString appv;
    QString sv;
    QString pu;
    QString sn;
    QString cu;

    QJsonObject toJsonObject() const;
};

} // namespace toolbox::data_embedding
