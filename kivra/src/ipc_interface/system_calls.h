#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The main program's calls to the agent for page resources, the clipboard and the system's own
// programs. Each call blocks its thread for up to 10 s. Those the pages reach give nullopt when the
// agent did not answer (no agent, a time-out, a reply without the value), so that the pages hear a
// failure; an action's false is the agent's own answer. Any thread.
namespace ipc_interface {

// A file of the web application's resource pack by its path inside the pack; the custom scheme's
// handler asks for every page resource this way. Empty bytes when the call failed: the page misses it.
QByteArray getBinaryResource(const QString& path);

std::optional<QString> getClipboardData();
std::optional<bool> setClipboardData(const QString& text);

// Opens an http or https address in the user's browser.
std::optional<bool> launchDefaultBrowser(const QString& url);
std::optional<bool> launchDeviceManager();
std::optional<bool> launchPrinterPanel();

} // namespace ipc_interface
