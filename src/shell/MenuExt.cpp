#include "shell/MenuExt.h"

#include "common/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace MenuExt {

Folders Folders::fromEnvironment()
{
    const QString home = QDir::homePath();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = home + QStringLiteral("/.config");
    return {config, home};
}

QList<Browser> browsers()
{
    return {Browser::Chromium, Browser::Chrome, Browser::Firefox};
}

QString manifestPath(Browser browser, const Folders &folders)
{
    const QString file = HostName + QStringLiteral(".json");
    switch (browser) {
    case Browser::Chromium: return folders.configHome + QStringLiteral("/chromium/NativeMessagingHosts/") + file;
    case Browser::Chrome: return folders.configHome + QStringLiteral("/google-chrome/NativeMessagingHosts/") + file;
    case Browser::Firefox: return folders.home + QStringLiteral("/.mozilla/native-messaging-hosts/") + file;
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

QString installedHost()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("quillon-browserhost"));
}

void Register_Menu_Ext(const QString &hostPath, const Folders &folders)
{
    for (const Browser browser : browsers()) {
        const QString path = manifestPath(browser, folders);
        if (QFileInfo::exists(path))
            continue;
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeWholeFile(path, manifest(browser, hostPath));
    }
}

void removeMenuExt(const Folders &folders)
{
    for (const Browser browser : browsers())
        QFile::remove(manifestPath(browser, folders));
}

} // namespace MenuExt
