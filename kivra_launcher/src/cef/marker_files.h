#pragma once

// The launcher's marker files: empty files in the working directory (the program's folder, which the
// launcher enters at start) whose existence alone counts. Only this user's own regular file counts: a link
// or another account's file in a marker's place is neither written through nor taken as a flag
// (toolbox::openOwnFile). Failures to create or remove one are not reported: the flag simply stays as it
// was. Any thread.
namespace kivra_launcher {

// "debug_launcher_tag": debug mode (developer tools, the page menu) for the run started with "-d".
bool createDebugTag();
void removeDebugTag();
bool hasDebugTag();

// "ignore_certificate_error_tag": the engine ignores certificate errors, for the run started with "-ic".
bool createIgnoreCertificateErrorTag();
void removeIgnoreCertificateErrorTag();
bool hasIgnoreCertificateErrorTag();

// Left for the support staff to see what a page met: "ignore_certicifate_tag" when a server asked for a
// login, "ignore_certicifate_error_tag" when a certificate was refused. Nothing reads them.
void createAuthenticationSeenTag();
void createCertificateErrorSeenTag();

} // namespace kivra_launcher
