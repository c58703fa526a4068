#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The browser's "Add Auction Item - Quillon" entry: the extension carries the entry, and each browser
// finds the companion host it talks to through a host manifest in the user's own folders. The first-run
// wizard writes the manifests once (Register_Menu_Ext); a manifest already there is left as it is,
// whatever it holds. The uninstall removes them again (removeMenuExt).
namespace MenuExt {

// The host's name in the manifests and in the extension's messages.
inline const QString HostName = QStringLiteral("quillon.handover");
// The extension's identity in Chromium and Chrome (fixed by the key in its manifest) and in Firefox.
inline const QString ChromiumExtensionId = QStringLiteral("ehmngbnbdmndckfeioaepndpdhhpemmm");
inline const QString FirefoxExtensionId = QStringLiteral("handover@quillon.invalid");
inline const QString Caption = QStringLiteral("Add Auction Item - Quillon");

enum class Browser { Chromium, Chrome, Firefox };

// The user's folders the browsers look in.
struct Folders
{
    QString configHome; // $XDG_CONFIG_HOME (~/.config)
    QString home;       // $HOME
    static Folders fromEnvironment();
};

QList<Browser> browsers();
// Where a browser looks for the host's manifest.
QString manifestPath(Browser browser, const Folders &folders);
// The manifest for a browser: the host's absolute path and the extension that may start it.
QByteArray manifest(Browser browser, const QString &hostPath);

// The companion host installed beside the program.
QString installedHost();

// Writes the manifests that are missing; errors are passed over.
void Register_Menu_Ext(const QString &hostPath = installedHost(), const Folders &folders = Folders::fromEnvironment());
// Removes the host's manifests from every browser's folder.
void removeMenuExt(const Folders &folders = Folders::fromEnvironment());

} // namespace MenuExt
