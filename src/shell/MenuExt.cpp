#include "shell/MenuExt.h"

#include "common/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace MenuExt {

namespace {
// The browser's own folder in the user's folders, and the names its program goes by.
QString browserFolder(Browser browser, const Folders &folders)
{
    switch (browser) {
    case Browser::Chromium: return folders.configHome + QStringLiteral("/chromium");
    case Browser::Chrome: return folders.configHome + QStringLiteral("/google-chrome");
    case Browser::Firefox: return folders.home + QStringLiteral("/.mozilla");
    }
    return {};
}

QStringList programNames(Browser browser)
{
    switch (browser) {
    case Browser::Chromium: return {QStringLiteral("chromium"), QStringLiteral("chromium-browser")};
    case Browser::Chrome: return {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")};
    case Browser::Firefox: return {QStringLiteral("firefox"), QStringLiteral("firefox-esr")};
    }
    return {};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A single-quoted shell word: the path can hold any character but NUL.
QByteArray shellWord(const QString &text)
{
    QByteArray quoted = QFile::encodeName(text);
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}
} // namespace

Folders Folders::fromEnvironment()
{
    const QString home = QDir::homePath();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = home + QStringLiteral("/.config");
    return {config, home, QStringLiteral("/"), qEnvironmentVariable("PATH"), defaultTemp()};
}

QString Folders::defaultTemp()
{
    return QDir::tempPath();
}

namespace {
// Why a manifest may not name this program, as the end of a sentence about it ("is in ..."); "" when
// it may.
QString placeProblem(const QString &program, const Folders &folders)
{
    const QString target = QDir::cleanPath(QFileInfo(program).absoluteFilePath());
    const QString temp = folders.temp.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folders.temp).absoluteFilePath());
    if (!temp.isEmpty() && temp != QStringLiteral("/")
        && (target == temp || target.startsWith(temp + QLatin1Char('/'))))
        return QStringLiteral("is in the temporary folder %1").arg(QDir::toNativeSeparators(temp));
    // Each folder on the way, from the program's own up to the root, as far as it exists: a folder that
    // does not exist yet is made by the registration, below one that does.
    QString folder = QFileInfo(target).absolutePath();
    while (true) {
        const QFileInfo info(folder);
        if (info.exists() && info.isDir() && (info.permissions() & QFile::WriteOther))
            return QStringLiteral("is in %1, which any user can write").arg(QDir::toNativeSeparators(folder));
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder || folder == QStringLiteral("/"))
            break;
        folder = up;
    }
    return {};
}

// The refusal's first part: what was not set up, the program named and why not, and the danger.
QString refusalOf(const QString &program, const QString &problem)
{
    return QStringLiteral("The browsers' entry \"%1\" was not set up: the program it would start, %2, %3. Another "
                          "user could put a program of theirs there for your browser to start once that folder is "
                          "gone or changed.")
        .arg(Caption, QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(program).absoluteFilePath())), problem);
}

const QString ProgramAdvice = QStringLiteral(" Run Quillon from a folder of your own to have the entry.");
} // namespace

QString unsafePlace(const QString &program, const Folders &folders)
{
    const QString problem = placeProblem(program, folders);
    return problem.isEmpty() ? QString() : refusalOf(program, problem) + ProgramAdvice;
}

QString refusal(const Target &target, const Folders &folders)
{
    const QString host = QFileInfo(target.hostPath).absoluteFilePath();
    // With a profile of its own, the launcher written into the profile starts the host: the profile's
    // folder decides first, and the advice says which of the two folders to move. Without one, or with
    // the launcher in a safe place, the program's folder decides.
    const QString launcher = QFileInfo(target.launcherPath).absoluteFilePath();
    const QString launcherProblem = target.profileHome.isEmpty() ? QString() : placeProblem(launcher, folders);
    if (launcherProblem.isEmpty())
        return unsafePlace(host, folders);
    const QString profile = QDir::toNativeSeparators(QDir::cleanPath(QDir(target.profileHome).absolutePath()));
    const QString text = refusalOf(launcher, launcherProblem)
                         + QStringLiteral(" That program belongs to the profile Quillon runs on, %1.").arg(profile);
    const QString hostProblem = placeProblem(host, folders);
    if (hostProblem.isEmpty())
        return text + QStringLiteral(" Run Quillon on a profile in a folder of your own to have the entry.");
    return text
           + QStringLiteral(" The browsers' host it starts, %1, %2. Run Quillon from a folder of your own, on a "
                            "profile in a folder of your own, to have the entry.")
                 .arg(QDir::toNativeSeparators(QDir::cleanPath(host)), hostProblem);
}

QList<Browser> browsers()
{
    return {Browser::Chromium, Browser::Chrome, Browser::Firefox};
}

QString browserName(Browser browser)
{
    switch (browser) {
    case Browser::Chromium: return QStringLiteral("Chromium");
    case Browser::Chrome: return QStringLiteral("Google Chrome");
    case Browser::Firefox: return QStringLiteral("Firefox");
    }
    return {};
}

QString manifestPath(Browser browser, const Folders &folders)
{
    const QString file = HostName + QStringLiteral(".json");
    switch (browser) {
    case Browser::Chromium: return browserFolder(browser, folders) + QStringLiteral("/NativeMessagingHosts/") + file;
    case Browser::Chrome: return browserFolder(browser, folders) + QStringLiteral("/NativeMessagingHosts/") + file;
    case Browser::Firefox: return browserFolder(browser, folders) + QStringLiteral("/native-messaging-hosts/") + file;
    }
    return {};
}

QString systemManifestPath(Browser browser, const Folders &folders)
{
    const QString file = HostName + QStringLiteral(".json");
    const QString root = QDir(folders.root).absolutePath();
    const QString sep = root.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    switch (browser) {
    case Browser::Chromium: return root + sep + QStringLiteral("etc/chromium/native-messaging-hosts/") + file;
    case Browser::Chrome: return root + sep + QStringLiteral("etc/opt/chrome/native-messaging-hosts/") + file;
    case Browser::Firefox: return root + sep + QStringLiteral("usr/lib/mozilla/native-messaging-hosts/") + file;
    }
    return {};
}

QByteArray manifest(Browser browser, const QString &hostPath)
{
    QJsonObject m{{QStringLiteral("name"), HostName},
                  {QStringLiteral("description"), Caption},
                  {QStringLiteral("path"), QFileInfo(hostPath).absoluteFilePath()},
                  {QStringLiteral("type"), QStringLiteral("stdio")}};
    if (browser == Browser::Firefox)
        m.insert(QStringLiteral("allowed_extensions"), QJsonArray{FirefoxExtensionId});
    else
        m.insert(QStringLiteral("allowed_origins"),
                 QJsonArray{QStringLiteral("chrome-extension://%1/").arg(ChromiumExtensionId)});
    return QJsonDocument(m).toJson(QJsonDocument::Indented);
}

bool isPresent(Browser browser, const Folders &folders)
{
    if (QFileInfo(browserFolder(browser, folders)).isDir())
        return true;
    const QStringList path = folders.path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : programNames(browser))
        if (!QStandardPaths::findExecutable(name, path).isEmpty())
            return true;
    return false;
}

QString installedHost()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("quillon-browserhost"));
}

QByteArray launcher(const QString &hostPath, const QString &profileHome)
{
    // The browser starts the manifest's program without arguments of ours: the profile goes by the
    // environment, as it does for the program itself.
    return "#!/bin/sh\n"
           "# Starts Quillon's browser host for the profile it names (written by Quillon's setup).\n"
           "QUILLON_HOME=" + shellWord(QDir(profileHome).absolutePath()) + " exec "
           + shellWord(QFileInfo(hostPath).absoluteFilePath()) + " \"$@\"\n";
}

Registration Register_Menu_Ext(const Target &target, const Folders &folders)
{
    Registration done;
    const QString host = QFileInfo(target.hostPath).absoluteFilePath();
    QString started = host;
    if (!target.profileHome.isEmpty())
        started = QFileInfo(target.launcherPath).absoluteFilePath();
    // The browsers the user's manifests serve.
    QList<Browser> served;
    for (const Browser browser : browsers()) {
        if (!isPresent(browser, folders))
            continue;
        // A packaged program: the package's manifest starts this very host, and goes with the package.
        const QJsonObject system = QJsonDocument::fromJson(readAll(systemManifestPath(browser, folders))).object();
        if (system.value(QStringLiteral("path")).toString() != host)
            served.append(browser);
    }
    if (served.isEmpty())
        return done;
    // The launcher's place and the host's both: the launcher starts the host.
    done.refused = refusal(target, folders);
    if (!done.refused.isEmpty())
        return done;
    if (!target.profileHome.isEmpty()) {
        makePrivateFolder(QFileInfo(started).absolutePath());
        const QByteArray script = launcher(host, target.profileHome);
        if (readAll(started) != script && !writeWholeFile(started, script)) {
            done.failed.append(started);
            return done;
        }
        QFile::setPermissions(started, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (const Browser browser : std::as_const(served)) {
        const QString path = manifestPath(browser, folders);
        const QByteArray wanted = manifest(browser, started);
        if (readAll(path) == wanted)
            continue;
        if (makePrivateFolder(QFileInfo(path).absolutePath())
            && writeWholeFile(path, wanted, nullptr, FileAccess::SharedReadOnly))
            done.written.append(path);
        else
            done.failed.append(path);
    }
    return done;
}

void removeMenuExt(const Folders &folders)
{
    for (const Browser browser : browsers())
        QFile::remove(manifestPath(browser, folders));
}

} // namespace MenuExt
