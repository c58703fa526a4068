#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The browser's "Add Auction Item - Quillon" entry: the extension carries the entry, and each browser
// finds the companion host it talks to through a host manifest. A packaged install ships the manifests
// in the browsers' system folders (removed with the package). A program run from its build or its own
// folder has none there: when the user asks (the first-run wizard's Finish), Register_Menu_Ext writes
// the user's own manifests, for the browsers present only, naming the profile the program runs on, and
// corrects one that names another host or profile. The uninstall removes them again (removeMenuExt).
// A manifest outlives the folder it points into: it never points into the temporary folder or through
// a folder other users can write, where another user could put a program of theirs for the browser to
// start (the registration is refused and says why).
namespace MenuExt {

// The host's name in the manifests and in the extension's messages.
inline const QString HostName = QStringLiteral("quillon.handover");
// The extension's identity in Chromium and Chrome (fixed by the key in its manifest) and in Firefox.
inline const QString ChromiumExtensionId = QStringLiteral("ehmngbnbdmndckfeioaepndpdhhpemmm");
inline const QString FirefoxExtensionId = QStringLiteral("handover@quillon.invalid");
inline const QString Caption = QStringLiteral("Add Auction Item - Quillon");

enum class Browser { Chromium, Chrome, Firefox };

// The folders the browsers look in, and where their programs are found.
struct Folders
{
    QString configHome; // $XDG_CONFIG_HOME (~/.config)
    QString home;       // $HOME
    QString root = QStringLiteral("/"); // where the system folders are (/etc, /usr/lib)
    QString path;       // the program search path ($PATH)
    QString temp = defaultTemp(); // the system's temporary folder
    static Folders fromEnvironment();
    static QString defaultTemp();
};

// What the browsers' manifests start: the host, and the profile it hands over to (empty: the default).
struct Target
{
    QString hostPath;
    QString profileHome;  // the --home / QUILLON_HOME folder the program runs on
    QString launcherPath; // for a profile: the small program that starts the host on it
};

QList<Browser> browsers();
QString browserName(Browser browser);
// Where a browser looks for the user's manifest, and for the system's (the package's) one.
QString manifestPath(Browser browser, const Folders &folders);
QString systemManifestPath(Browser browser, const Folders &folders);
// The manifest for a browser: the absolute path it starts and the extension that may start it.
QByteArray manifest(Browser browser, const QString &hostPath);
// Whether a browser is present for the user: its program on the search path, or its own folder there.
bool isPresent(Browser browser, const Folders &folders);

// The companion host installed beside the program.
QString installedHost();
// The launcher for a profile: starts the host with QUILLON_HOME set to the profile's folder.
QByteArray launcher(const QString &hostPath, const QString &profileHome);

struct Registration
{
    QStringList written; // the manifests written or corrected
    QStringList failed;  // those that could not be written
    QString refused;     // why nothing was written, for the user ("" when the place was safe)
};
// Why a manifest may not name this program ("" when it may): it lies in the temporary folder, or a
// folder on its way (the program's own or one above) can be written by other users.
QString unsafePlace(const QString &program, const Folders &folders);
// Why nothing may be written for a target, for the user ("" when both the program the manifests start
// and the host are in safe places): the first part names the program and why, the advice names the
// folder to change: the profile's, when the launcher written into it is in an unsafe place, and the
// program's own, when the host beside it is.
QString refusal(const Target &target, const Folders &folders);
// Writes the user's manifests of the browsers present that the system's manifests don't already serve
// with this host, and corrects those that differ. Nothing is written (not even the launcher) when the
// program the manifests would start, or the host, is in an unsafe place (refusal).
Registration Register_Menu_Ext(const Target &target, const Folders &folders = Folders::fromEnvironment());
// Removes the host's manifests from every browser's user folder.
void removeMenuExt(const Folders &folders = Folders::fromEnvironment());

} // namespace MenuExt
