#pragma once

#include <QByteArray>
#include <QString>

// The main program's calls to the agent for page resources, the clipboard and the system's own
// programs. Each call blocks its thread for up to 10 s and turns every failure into its fall-back
// (empty bytes or text, false). Any thread.
namespace ipc_interface {

// A file of the web application's resource pack by its path inside the pack; the custom scheme's
// handler asks for every page resource this way.
QByteArray getBinaryResource(const QString& path);

QString getClipboardData();
bool setClipboardData(const QString& text);

// Opens an http or https address in the user's browser.
bool launchDefaultBrowser(const QString& url);
bool launchDeviceManager();
bool launchPrinterPanel();

} // namespace ipc_interface
