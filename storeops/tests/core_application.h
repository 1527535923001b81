#pragma once

// The translator and the printer find the resource packs through the application's folder, which
// needs an application object: makes one for the whole test process.
void ensureCoreApplication();
