/*
 * Builds the event's JSON object from its ten members, each stored under a key equal to its own
 * name, eid through ex4.
 */
#include "toolbox/data_embedding/data_embedding_event.h"

namespace toolbox::data_embedding {

QJsonObject DataEmbeddingEvent::toJsonObject() const
{
    return QJsonObject { { QStringLiteral("eid"), eid }, { QStringLiteral("edi"), edi },
        { QStringLiteral("evt"), evt }, { QStringLiteral("act"), act }, { QStringLiteral("acs"), acs },
        { QStringLiteral("ace"), ace }, { QStringLiteral("ex1"), ex1 }, { QStringLiteral("ex2"), ex2 },
        { QStringLiteral("ex3"), ex3 }, { QStringLiteral("ex4"), ex4 } };
}

} // namespace toolbox::data_embedding
