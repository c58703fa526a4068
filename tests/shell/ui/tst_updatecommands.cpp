#include "shell/ui/MainWindowFixture.h"

#include "common/Wait.h"
#include "sandbox/Site.h"
#include "sandbox/UpdateHost.h"
#include "shell/Installation.h"
#include "shell/ui/DownLoaderWindow.h"
#include "shell/ui/UpdateCommands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

using namespace fixture;

// The main window's update commands: "Check for Updates", the start-up check in the first tick, and
// the download window they open; the installation date of the first run.
class TestUpdateCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init();
    void cleanup();
    void checkForUpdatesOpensTheDownloadWindow();
    void failedUpdaterRefreshLetsUpdateBePressedAgain();
    void firstTickAsksAboutANewerVersion();
    void installationIsRecordedOnce();

private:
    QAction *checkForUpdates() const;
    DownLoaderWindow *downloader() const;

    WindowFixture f;
    std::unique_ptr<sandbox::Site> site;
    std::unique_ptr<sandbox::UpdateHost> host;
};

void TestUpdateCommands::init()
{
    QVERIFY(f.init());
    site = std::make_unique<sandbox::Site>();
    host = std::make_unique<sandbox::UpdateHost>(*site);
    QVERIFY(site->start());
    const auto keys = sandbox::UpdateHost::newKeyPair();
    host->setVersion("2.0.0.31");
    host->publish({QStringLiteral("2.0.0.31"), QStringLiteral("What the update brings"), {}, {}, {}}, keys.second);
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("UpdateServer"), site->url(QStringLiteral("update")));
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);
    QVERIFY(f.load());
    // Installed where the user may write: the update is downloaded (and then misses its updater).
    auto *updates = new UpdateCommands(*f.window, {QStringLiteral("/nonexistent/quillon-updater"), QStringLiteral("/nonexistent/quillon"),
                                                   QStringLiteral("/nonexistent"), {}, false, [](const QString &) { return true; }});
    // The start-up check as main() hands it to the window.
    f.window->hooks().versionCheck = [updates] { return updates->startupCheck(); };
}

void TestUpdateCommands::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<DownLoaderWindow *>(w))
            delete w;
    f.cleanup();
    host.reset();
    site.reset();
}

QAction *TestUpdateCommands::checkForUpdates() const
{
    for (QAction *menu : f.window->menuBar()->actions())
        if (menu->menu() && menu->text().remove(QLatin1Char('&')) == QLatin1String("Help"))
            for (QAction *a : menu->menu()->actions())
                if (a->text() == QLatin1String("Check for Updates"))
                    return a;
    return nullptr;
}

DownLoaderWindow *TestUpdateCommands::downloader() const
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<DownLoaderWindow *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void TestUpdateCommands::checkForUpdatesOpensTheDownloadWindow()
{
    QAction *entry = checkForUpdates();
    QVERIFY(entry);
    QVERIFY(entry->isEnabled());
    entry->trigger();
    QVERIFY(QCoro::waitFor(waitUntil(10000, [this] { return downloader() != nullptr; })));
    DownLoaderWindow *d = downloader();
    QCOMPARE(d->windowTitle(), QStringLiteral("Quillon II Updater"));
    QCOMPARE(d->DLtxt()->text(), QStringLiteral("What the update brings"));
    QCOMPARE(d->labPercent()->text(), QStringLiteral("0%"));
    // The updater is missing: said, and the window closes.
    BoxAnswerer box;
    box.arm(QMessageBox::Ok);
    d->updateButton()->click();
    QVERIFY(QCoro::waitFor(waitUntil(10000, [this] { return downloader() == nullptr; })));
    QCOMPARE(box.text, QStringLiteral("Error! Update File \"/nonexistent/quillon-updater\" Missing."));
}

// The update brings a fresh updater that the server can't give: said, and the window stays open with its
// Update button to be pressed again, not only Cancel.
void TestUpdateCommands::failedUpdaterRefreshLetsUpdateBePressedAgain()
{
    const QString updater = f.dir->filePath(QStringLiteral("quillon-updater"));
    QFile file(updater);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    const auto keys = sandbox::UpdateHost::newKeyPair();
    host->publish({QStringLiteral("2.0.0.31"), QStringLiteral("What the update brings"), {}, {}, "#!/bin/sh\n"}, keys.second);
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);
    sandbox::Knob missing;
    missing.host = QStringLiteral("update");
    missing.pathPrefix = sandbox::UpdateHost::UpdaterPath;
    missing.status = 404;
    site->addKnob(missing);
    auto *updates = new UpdateCommands(*f.window, {updater, f.dir->filePath(QStringLiteral("quillon")), f.dir->path(), {},
                                                   false, [](const QString &) { return true; }});
    updates->checkForUpdates()->trigger();
    QVERIFY(QCoro::waitFor(waitUntil(10000, [this] { return downloader() != nullptr; })));
    const QPointer<DownLoaderWindow> d = downloader();
    BoxAnswerer box;
    for (int press = 1; press <= 2; ++press) {
        box.arm(QMessageBox::Ok);
        d->updateButton()->click();
        QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return box.seen == press; })));
        QCOMPARE(box.text, QStringLiteral("Error Downloading Program Updater..."));
        QVERIFY2(QCoro::waitFor(waitUntil(10000, [&] { return d && d->updateButton()->isEnabled(); })),
                 qPrintable(QStringLiteral("press %1").arg(press)));
        QCOMPARE(downloader(), d.data());
    }
}

void TestUpdateCommands::firstTickAsksAboutANewerVersion()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("ChkUpdates"), QStringLiteral("1"));
    BoxAnswerer box;
    box.arm(QMessageBox::No);
    f.window->DisplayTime_Timer();
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return box.seen == 1; })));
    QCOMPARE(box.title, QStringLiteral("Quillon Version Alert"));
    QVERIFY(QCoro::waitFor(waitUntil(10000, [this] {
        return opLogLines(f.logPath()).contains(QStringLiteral("Version Check"));
    })));
    QVERIFY(downloader() == nullptr);
}

void TestUpdateCommands::installationIsRecordedOnce()
{
    IniFile &s = f.settings();
    s.removeKey(QStringLiteral("Options"), QStringLiteral("Installed"));
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(kNowMs);
    QVERIFY(recordInstallation(s, first));
    // The system's short date text, as the installation always wrote it.
    const QString date = QLocale::system().toString(first.toLocalTime().date(), QLocale::ShortFormat);
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("Installed")), date);
    // The version set up with is the first-run wizard's to store: it marks a profile that has been set up.
    QVERIFY(!s.contains(QStringLiteral("Options"), QStringLiteral("InstallVersion")));
    QVERIFY(!recordInstallation(s, first.addDays(40)));
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("Installed")), date);
}

QTEST_MAIN(TestUpdateCommands)
#include "tst_updatecommands.moc"
