#pragma once

#include <QString>

namespace cefclient {

// Removes the service workers an earlier run left in the engine's profile folder (a build that did not
// refuse them yet): the engine starts a kept worker for the documents of its scope without loading its
// script again, so the request guard would never see it, and the documents it answers are parsed before
// the page bridge runs in them. Their registrations and scripts go; the pages' Cache Storage stays, as
// it answers no document without a worker. True when none is left (also for an empty folder name);
// false, with an error logged, when one could not be removed. GUI thread, before the engine opens the
// folder.
bool dropStoredServiceWorkers(const QString& profileFolder);

} // namespace cefclient
