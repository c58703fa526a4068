#include "shell/MenuExt.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// The browsers' host manifests: written once when missing, left alone when present, removed by the
// uninstall.
class TestMenuExt : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void writesEveryMissingManifest_data();
    void writesEveryMissingManifest();
    void manifestPresentIsLeftAlone();
    void removeTakesOnlyTheHostsManifests();

private:
    static QByteArray read(const QString &path);
    static void write(const QString &path, const QByteArray &bytes);
    std::unique_ptr<QTemporaryDir> m_dir;
    MenuExt::Folders m_folders;
    QString m_host;
};

QByteArray TestMenuExt::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestMenuExt::write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void TestMenuExt::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folders = {m_dir->filePath(QStringLiteral("config")), m_dir->filePath(QStringLiteral("home"))};
    m_host = m_dir->filePath(QStringLiteral("bin/quillon-browserhost"));
}

void TestMenuExt::writesEveryMissingManifest_data()
{
    QTest::addColumn<int>("browser");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("allowedKey");
    QTest::addColumn<QString>("allowed");
    QTest::newRow("Chromium") << int(MenuExt::Browser::Chromium)
                              << "config/chromium/NativeMessagingHosts/quillon.handover.json" << "allowed_origins"
                              << "chrome-extension://ehmngbnbdmndckfeioaepndpdhhpemmm/";
    QTest::newRow("Chrome") << int(MenuExt::Browser::Chrome)
                            << "config/google-chrome/NativeMessagingHosts/quillon.handover.json" << "allowed_origins"
                            << "chrome-extension://ehmngbnbdmndckfeioaepndpdhhpemmm/";
    QTest::newRow("Firefox") << int(MenuExt::Browser::Firefox)
                             << "home/.mozilla/native-messaging-hosts/quillon.handover.json" << "allowed_extensions"
                             << "handover@quillon.invalid";
}

void TestMenuExt::writesEveryMissingManifest()
{
    QFETCH(int, browser);
    QFETCH(QString, place);
    QFETCH(QString, allowedKey);
    QFETCH(QString, allowed);
    MenuExt::Register_Menu_Ext(m_host, m_folders);
    QCOMPARE(MenuExt::manifestPath(MenuExt::Browser(browser), m_folders), m_dir->filePath(place));
    const QJsonObject m = QJsonDocument::fromJson(read(m_dir->filePath(place))).object();
    QCOMPARE(m.value(QStringLiteral("name")).toString(), QStringLiteral("quillon.handover"));
    QCOMPARE(m.value(QStringLiteral("description")).toString(), QStringLiteral("Add Auction Item - Quillon"));
    QCOMPARE(m.value(QStringLiteral("path")).toString(), m_host);
    QCOMPARE(m.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
    QCOMPARE(m.value(allowedKey).toArray(), QJsonArray{allowed});
    QCOMPARE(m.size(), 5);
}

void TestMenuExt::manifestPresentIsLeftAlone()
{
    const QString chromium = MenuExt::manifestPath(MenuExt::Browser::Chromium, m_folders);
    const QString firefox = MenuExt::manifestPath(MenuExt::Browser::Firefox, m_folders);
    write(chromium, QByteArray());
    write(firefox, R"({"path":"/elsewhere/host"})");
    MenuExt::Register_Menu_Ext(m_host, m_folders);
    QCOMPARE(read(chromium), QByteArray());
    QCOMPARE(read(firefox), QByteArray(R"({"path":"/elsewhere/host"})"));
    // The missing one was written, and a second call changes nothing.
    const QString chrome = MenuExt::manifestPath(MenuExt::Browser::Chrome, m_folders);
    const QByteArray written = read(chrome);
    QVERIFY(written.contains("quillon-browserhost"));
    MenuExt::Register_Menu_Ext(m_dir->filePath(QStringLiteral("moved/quillon-browserhost")), m_folders);
    QCOMPARE(read(chrome), written);
}

void TestMenuExt::removeTakesOnlyTheHostsManifests()
{
    MenuExt::Register_Menu_Ext(m_host, m_folders);
    const QString other = m_dir->filePath(QStringLiteral("config/chromium/NativeMessagingHosts/other.json"));
    write(other, "{}");
    MenuExt::removeMenuExt(m_folders);
    for (const MenuExt::Browser b : MenuExt::browsers())
        QVERIFY(!QFileInfo::exists(MenuExt::manifestPath(b, m_folders)));
    QVERIFY(QFileInfo::exists(other));
}

QTEST_GUILESS_MAIN(TestMenuExt)
#include "tst_menuext.moc"
