/*
 * Tests MenuExt's writing of the browsers' native messaging host manifests against a
 * MenuExt::Folders set built inside a fresh EntryFolder for every case, so no real user or system
 * folder is touched. present() makes a browser look installed by creating its folder.
 * Register_Menu_Ext is then called with a host, a profile and a launcher, and the Registration it
 * returns is checked through its written, failed and refused fields and through the files left on
 * disk. manifest(), manifestPath() and systemManifestPath() supply the expected contents and
 * places. A case that changes m_folders affects only itself, since init rebuilds it.
 */
#include "shell/MenuExt.h"
#include "support/EntryFolder.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

// The browsers' host manifests in the user's folders: written when the user asks, for the browsers
// present only, naming the profile; corrected when they name something else; left to the package's
// own where that starts this host; removed by the uninstall; never naming a program in the temporary
// folder or below a folder other users can write. The test's folders are in a folder of its own where
// the entry may point (EntryFolder: the system's temporary folder is no such folder).
class TestMenuExt : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void manifestOfEachBrowser_data();
    void manifestOfEachBrowser();
    void onlyBrowsersPresent();
    void wrongManifestIsCorrected();
    void profileIsNamed();
    void packagedHostIsLeftToThePackage();
    void removeTakesOnlyTheHostsManifests();
    void unsafePlaceIsRefused_data();
    void unsafePlaceIsRefused();

private:
    // A file that can't be opened reads as empty, so an empty result doesn't prove the file
    // exists.
    static QByteArray read(const QString &path);
    // Makes the parent folders first, so a manifest can be planted where no browser folder was
    // made; a failed QVERIFY here only leaves this helper, and the calling test runs on.
    static void write(const QString &path, const QByteArray &bytes);
    // A browser present by its folder in the user's folders.
    void present(MenuExt::Browser browser);
    // Owns the test's folder; it is replaced in init, so each case starts empty.
    std::unique_ptr<EntryFolder> m_dir;
    // Built from five subfolders in the order config, home, root, bin, tmp. The tests use them as
    // configHome, home, the base of the system manifests, path (the search path) and temp.
    MenuExt::Folders m_folders;
    // The host path most cases register; only profileIsNamed writes a program there.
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

void TestMenuExt::present(MenuExt::Browser browser)
{
    // The path ends in /.., so it points at the folder above the manifest's: the browser's own
    // folder, whose existence makes the browser count as present.
    QVERIFY(QDir().mkpath(QFileInfo(MenuExt::manifestPath(browser, m_folders)).absolutePath() + QStringLiteral("/..")));
}

void TestMenuExt::init()
{
    m_dir = std::make_unique<EntryFolder>(QStringLiteral("menuext"));
    // When EntryFolder can't offer a suitable folder, the case is skipped with its reason rather
    // than failed.
    if (!m_dir->isValid())
        QSKIP(qPrintable(m_dir->problem()));
    m_folders = {m_dir->filePath(QStringLiteral("config")), m_dir->filePath(QStringLiteral("home")),
                 m_dir->filePath(QStringLiteral("root")), m_dir->filePath(QStringLiteral("bin")),
                 m_dir->filePath(QStringLiteral("tmp"))};
    // The search-path folder exists from the start, so a program can be dropped into it.
    QDir().mkpath(m_folders.path);
    m_host = m_dir->filePath(QStringLiteral("build/quillon-browserhost"));
}

void TestMenuExt::manifestOfEachBrowser_data()
{
    // Each row gives the browser, where its user manifest lands below the test folder, and the key
    // and single value that limit which extension may use the host; the key differs between
    // browser families.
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

void TestMenuExt::manifestOfEachBrowser()
{
    QFETCH(int, browser);
    QFETCH(QString, place);
    QFETCH(QString, allowedKey);
    QFETCH(QString, allowed);
    present(MenuExt::Browser(browser));
    // The manifest names the program the browser starts: no one else may change it, whatever the umask.
    const UmaskFor openUmask(0);
    // With an empty profile and launcher, the manifest names the host itself.
    const MenuExt::Registration done = MenuExt::Register_Menu_Ext({m_host, {}, {}}, m_folders);
    QCOMPARE(MenuExt::manifestPath(MenuExt::Browser(browser), m_folders), m_dir->filePath(place));
    // Only the one present browser gets a manifest.
    QCOMPARE(done.written, QStringList{m_dir->filePath(place)});
    // Under umask 0, the 0644 here can only come from a mode MenuExt sets itself.
    QCOMPARE(modeOf(m_dir->filePath(place)), 0644);
    const QJsonObject m = QJsonDocument::fromJson(read(m_dir->filePath(place))).object();
    QCOMPARE(m.value(QStringLiteral("name")).toString(), QStringLiteral("quillon.handover"));
    QCOMPARE(m.value(QStringLiteral("description")).toString(), QStringLiteral("Add Auction Item - Quillon"));
    QCOMPARE(m.value(QStringLiteral("path")).toString(), m_host);
    QCOMPARE(m.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
    QCOMPARE(m.value(allowedKey).toArray(), QJsonArray{allowed});
    // Exactly five keys: the four shared ones plus the allowed list, nothing more.
    QCOMPARE(m.size(), 5);
}

void TestMenuExt::onlyBrowsersPresent()
{
    // Nothing present: nothing written, no browser's folder made.
    QVERIFY(MenuExt::Register_Menu_Ext({m_host, {}, {}}, m_folders).written.isEmpty());
    // Neither config folder is created just to look for a browser.
    QVERIFY(!QFileInfo::exists(m_folders.configHome));
    QVERIFY(!QFileInfo::exists(m_folders.home));

    // Firefox installed (its program on the search path) but never run yet.
    write(m_folders.path + QStringLiteral("/firefox-esr"), "#!/bin/sh\n");
    // Owner read and execute only. A program on the search path makes its browser present even
    // though its home folder doesn't exist yet.
    QVERIFY(QFile::setPermissions(m_folders.path + QStringLiteral("/firefox-esr"), QFile::ReadOwner | QFile::ExeOwner));
    const MenuExt::Registration done = MenuExt::Register_Menu_Ext({m_host, {}, {}}, m_folders);
    QCOMPARE(done.written, QStringList{MenuExt::manifestPath(MenuExt::Browser::Firefox, m_folders)});
    // The other browsers' config folder is still not made.
    QVERIFY(!QFileInfo::exists(m_folders.configHome));
}

void TestMenuExt::wrongManifestIsCorrected()
{
    present(MenuExt::Browser::Chromium);
    present(MenuExt::Browser::Firefox);
    const QString chromium = MenuExt::manifestPath(MenuExt::Browser::Chromium, m_folders);
    const QString firefox = MenuExt::manifestPath(MenuExt::Browser::Firefox, m_folders);
    // One left by a removed package, one empty.
    write(chromium, MenuExt::manifest(MenuExt::Browser::Chromium, QStringLiteral("/usr/bin/quillon-browserhost")));
    // An empty manifest counts as wrong and is rewritten like one naming another host.
    write(firefox, QByteArray());
    // Opened to others' writing, so the check below shows that the rewrite sets the mode back to
    // 0644.
    QVERIFY(::chmod(QFile::encodeName(chromium).constData(), 0666) == 0);
    const MenuExt::Registration first = MenuExt::Register_Menu_Ext({m_host, {}, {}}, m_folders);
    // Both manifests are reported, in this order; QCOMPARE on lists checks the order.
    QCOMPARE(first.written, (QStringList{chromium, firefox}));
    QCOMPARE(read(chromium), MenuExt::manifest(MenuExt::Browser::Chromium, m_host));
    QCOMPARE(modeOf(chromium), 0644); // no longer open to others' writing
    QCOMPARE(read(firefox), MenuExt::manifest(MenuExt::Browser::Firefox, m_host));
    // Right ones stay as they are.
    QVERIFY(MenuExt::Register_Menu_Ext({m_host, {}, {}}, m_folders).written.isEmpty());
}

void TestMenuExt::profileIsNamed()
{
    present(MenuExt::Browser::Chrome);
    // A host stand-in that says what it was started with.
    write(m_host, "#!/bin/sh\necho \"$QUILLON_HOME|$*\"\n");
    // The script prints QUILLON_HOME and its arguments joined by |, so its output shows what the
    // launcher passed on.
    QVERIFY(QFile::setPermissions(m_host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The profile name holds an apostrophe, double quotes and $HOME, so the launcher must pass it
    // on literally, with nothing expanding or splitting it.
    const QString profile = m_dir->filePath(QStringLiteral("it's a \"profile\" $HOME"));
    // The launcher goes in the profile's system folder. Register_Menu_Ext writes it there, and the
    // manifest names it instead of the host.
    const QString launcher = profile + QStringLiteral("/system/browserhost-launcher");
    const MenuExt::Registration done = MenuExt::Register_Menu_Ext({m_host, profile, launcher}, m_folders);
    QCOMPARE(done.written.size(), 1);
    const QJsonObject m = QJsonDocument::fromJson(read(MenuExt::manifestPath(MenuExt::Browser::Chrome, m_folders))).object();
    QCOMPARE(m.value(QStringLiteral("path")).toString(), launcher);

    // The browser starts it with the extension's origin.
    QProcess browser;
    browser.start(launcher, {QStringLiteral("chrome-extension://ehmngbnbdmndckfeioaepndpdhhpemmm/")});
    // Waits up to 10,000 ms for the launcher and the script it starts.
    QVERIFY(browser.waitForFinished(10000));
    QCOMPARE(browser.exitCode(), 0);
    // The profile arrives unchanged in QUILLON_HOME, and the origin arrives as the only argument.
    QCOMPARE(QString::fromUtf8(browser.readAllStandardOutput()),
             profile + QStringLiteral("|chrome-extension://ehmngbnbdmndckfeioaepndpdhhpemmm/\n"));
}

void TestMenuExt::packagedHostIsLeftToThePackage()
{
    present(MenuExt::Browser::Chromium);
    present(MenuExt::Browser::Firefox);
    // The package's manifests start the installed host; Firefox's names another one.
    const QString installed = m_dir->filePath(QStringLiteral("root/usr/bin/quillon-browserhost"));
    write(MenuExt::systemManifestPath(MenuExt::Browser::Chromium, m_folders),
          MenuExt::manifest(MenuExt::Browser::Chromium, installed));
    QCOMPARE(MenuExt::systemManifestPath(MenuExt::Browser::Chromium, m_folders),
             m_dir->filePath(QStringLiteral("root/etc/chromium/native-messaging-hosts/quillon.handover.json")));
    QCOMPARE(MenuExt::systemManifestPath(MenuExt::Browser::Firefox, m_folders),
             m_dir->filePath(QStringLiteral("root/usr/lib/mozilla/native-messaging-hosts/quillon.handover.json")));
    // That same host is registered: the browser whose system manifest already starts it gets no
    // user manifest, and the other browser gets one.
    const MenuExt::Registration done = MenuExt::Register_Menu_Ext({installed, {}, {}}, m_folders);
    QCOMPARE(done.written, QStringList{MenuExt::manifestPath(MenuExt::Browser::Firefox, m_folders)});
    QVERIFY(!QFileInfo::exists(MenuExt::manifestPath(MenuExt::Browser::Chromium, m_folders)));
}

void TestMenuExt::removeTakesOnlyTheHostsManifests()
{
    for (const MenuExt::Browser b : MenuExt::browsers())
        present(b);
    MenuExt::Register_Menu_Ext({m_host, {}, {}}, m_folders);
    // Another host's manifest in the same folder as this host's.
    const QString other = m_dir->filePath(QStringLiteral("config/chromium/NativeMessagingHosts/other.json"));
    write(other, "{}");
    // Removal goes by this host's manifest names, not by folder, so other.json survives.
    MenuExt::removeMenuExt(m_folders);
    for (const MenuExt::Browser b : MenuExt::browsers())
        QVERIFY(!QFileInfo::exists(MenuExt::manifestPath(b, m_folders)));
    QVERIFY(QFileInfo::exists(other));
}

void TestMenuExt::unsafePlaceIsRefused_data()
{
    // Where the host is (or, with a profile, the launcher), below the test's folder; the folder made
    // first with the mode given (0: none made), the words the refusal names the place with, the program
    // it names, and its advice: which folder to change, the profile's or the program's own.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("advice");
    const QString programAdvice = QStringLiteral("Run Quillon from a folder of your own to have the entry.");
    const QString profileAdvice = QStringLiteral("That program belongs to the profile Quillon runs on, %1. Run "
                                                 "Quillon on a profile in a folder of your own to have the entry.");
    // tmp is m_folders.temp, so anything below it is "in the temporary folder".
    QTest::newRow("host in the temporary folder") << "tmp/quillon-demo-1/quillon-browserhost" << "" << "tmp" << 0700
                                                  << "is in the temporary folder" << "host" << programAdvice;
    QTest::newRow("launcher of a profile in the temporary folder (the demo's)")
        << "build/quillon-browserhost" << "tmp/quillon-demo-1/profile/system/browserhost-launcher" << "tmp" << 0700
        << "is in the temporary folder" << "launcher" << profileAdvice;
    QTest::newRow("launcher and host both in the temporary folder (a checkout there)")
        << "tmp/checkout/build/quillon-browserhost" << "tmp/quillon-demo-1/profile/system/browserhost-launcher"
        << "tmp" << 0700 << "is in the temporary folder" << "launcher"
        << "That program belongs to the profile Quillon runs on, %1. The browsers' host it starts, %2, is in the "
           "temporary folder %3. Run Quillon from a folder of your own, on a profile in a folder of your own, to "
           "have the entry.";
    QTest::newRow("host below a folder anyone can write") << "shared/build/quillon-browserhost" << "" << "shared"
                                                           << 0777 << "which any user can write" << "host" << programAdvice;
    // Even with the profile in a folder of the user's own, the host is what gets named, and the
    // program advice is given rather than the profile's.
    QTest::newRow("host below a folder anyone can write, the profile of the user's own")
        << "shared/build/quillon-browserhost" << "profile/system/browserhost-launcher" << "shared" << 0777
        << "which any user can write" << "host" << programAdvice;
    // The sticky bit doesn't make a folder anyone can write acceptable.
    QTest::newRow("launcher below a sticky folder anyone can write (like /tmp)")
        << "build/quillon-browserhost" << "scratch/quillon-demo-2/profile/system/browserhost-launcher" << "scratch"
        << 01777 << "which any user can write" << "launcher" << profileAdvice;
    // 0757 gives others write access to the host's own folder while group write is off; that alone
    // is enough for a refusal.
    QTest::newRow("the host's own folder anyone can write") << "open/quillon-browserhost" << "" << "open" << 0757
                                                             << "which any user can write" << "host" << programAdvice;
}

void TestMenuExt::unsafePlaceIsRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, launcher);
    QFETCH(QString, folder);
    QFETCH(int, mode);
    QFETCH(QString, says);
    QFETCH(QString, named);
    QFETCH(QString, advice);
    for (const MenuExt::Browser b : MenuExt::browsers())
        present(b);
    const QString made = m_dir->filePath(folder);
    QVERIFY(QDir().mkpath(made));
    // chmod runs after mkpath, so the umask can't alter the mode under test.
    QCOMPARE(::chmod(QFile::encodeName(made).constData(), mode_t(mode)), 0);
    const QString hostPath = m_dir->filePath(host);
    const QString launcherPath = launcher.isEmpty() ? QString() : m_dir->filePath(launcher);
    // The profile is the folder above the launcher's system folder. It is given with a trailing
    // /.., which the advice check removes with cleanPath.
    const QString profile = launcher.isEmpty() ? QString() : QFileInfo(launcherPath).absolutePath() + QStringLiteral("/..");

    const MenuExt::Registration done = MenuExt::Register_Menu_Ext({hostPath, profile, launcherPath}, m_folders);
    // A refusal writes nothing and is reported in refused, not in failed.
    QVERIFY(done.written.isEmpty());
    QVERIFY(done.failed.isEmpty());
    const QString namedPath = named == QLatin1String("host") ? hostPath : launcherPath;
    QVERIFY2(done.refused.startsWith(QStringLiteral("The browsers' entry \"Add Auction Item - Quillon\" was not set up: "
                                                    "the program it would start, %1, ")
                                         .arg(namedPath)),
             qPrintable(done.refused));
    QVERIFY2(done.refused.contains(says), qPrintable(done.refused));
    // The advice names the folder that keeps the entry away: the profile's, the program's, or both.
    const QString expected = advice.contains(QLatin1String("%3"))
                                 ? advice.arg(QDir::cleanPath(profile), hostPath, m_folders.temp)
                                 : advice.contains(QLatin1String("%1")) ? advice.arg(QDir::cleanPath(profile)) : advice;
    QVERIFY2(done.refused.endsWith(QStringLiteral("once that folder is gone or changed. ") + expected),
             qPrintable(done.refused));
    // After a refusal, no manifest and no launcher are left.
    for (const MenuExt::Browser b : MenuExt::browsers())
        QVERIFY(!QFileInfo::exists(MenuExt::manifestPath(b, m_folders)));
    if (!launcherPath.isEmpty())
        QVERIFY(!QFileInfo::exists(launcherPath));

    // The same program in a folder of the user's own is registered.
    QCOMPARE(::chmod(QFile::encodeName(made).constData(), 0700), 0);
    // With temp moved elsewhere and the folder closed to others at 0700, no reason to refuse
    // remains.
    m_folders.temp = m_dir->filePath(QStringLiteral("elsewhere"));
    const MenuExt::Registration safe = MenuExt::Register_Menu_Ext({hostPath, profile, launcherPath}, m_folders);
    QVERIFY2(safe.refused.isEmpty(), qPrintable(safe.refused));
    // All three browsers are present, so three manifests are written, even though no file was ever
    // made at the host path.
    QCOMPARE(safe.written.size(), 3);
}

QTEST_GUILESS_MAIN(TestMenuExt)
#include "tst_menuext.moc"
