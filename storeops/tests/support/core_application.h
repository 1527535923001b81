#pragma once

// The translator and the printer find the resource packs through the application's folders, which
// need an application object: makes one for the whole test process, with its application-data
// folder in a temporary folder rather than the user's own.
void ensureCoreApplication();
