#pragma once

namespace transporter {

// Initialises libcurl for the process and ignores SIGPIPE, which a peer closing a socket mid-write
// would otherwise raise. Programs call it once early in main, before starting threads; every
// transfer also calls it, so a forgotten call costs nothing but the thread-safety of that first use.
// Returns false when libcurl could not be initialised.
bool initialize();

} // namespace transporter
