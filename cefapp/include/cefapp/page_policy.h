#pragma once

#include <QString>

#include <functional>

class QWebEnginePage;

namespace cefapp {

// Whether the developer tools' own pages ("devtools:") count as allowed: the main program opens the
// tools from its pages and checks each navigation; the launcher checks every request of its profile.
enum class DevToolsPages { Refused, Allowed };

// The schemes the pages of both browser programs may reach, in any frame: http, https, kivra, about,
// data and blob (case ignored). file: would let a page read the machine's files (same-origin checks
// may be off), and unknown schemes would start other programs. Any thread.
bool isAllowedScheme(const QString& scheme, DevToolsPages devTools);

// Cancels every login that a server or proxy asks of the page: our pages never log in that way, and a
// password box would serve whoever asks. Qt WebEngine sends empty credentials, again and again, for an
// authenticator that is merely left unfilled; only a null QAuthenticator cancels. onRefused, when set,
// runs after each refusal. GUI thread, for the page's life.
void refuseLogins(QWebEnginePage* page, const std::function<void()>& onRefused = {});

} // namespace cefapp
