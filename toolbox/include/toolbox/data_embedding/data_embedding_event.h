#pragma once

#include <QJsonObject>
#include <QString>

namespace toolbox::data_embedding {

// One usage event; each field travels under the key of its own name. A plain value.
struct DataEmbeddingEvent
{
    QString eid;
    QString edi;
    QString evt;
    QString act;
    QString acs;
    QString ace;
    QString ex1;
    QString ex2;
    QString ex3;
    QString ex4;

    // All ten members, empty ones as empty strings.
    QJsonObject toJsonObject() const;
};

} // namespace toolbox::data_embedding
