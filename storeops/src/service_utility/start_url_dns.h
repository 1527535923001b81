#pragma once

#include <QList>
#include <QString>

namespace storeops {

// The public resolvers that the start address's own resolution is compared with.
const QList<QString>& publicDnsResolvers();

// True when the start address's host resolves, through `localServers` (empty: the system's), to
// the same first address as through `publicResolvers`; false when the first lookup gives nothing.
// Blocks for the lookups; any thread.
bool startUrlDnsMatches(
    const QString& startUrl, const QList<QString>& localServers, const QList<QString>& publicResolvers);

} // namespace storeops
