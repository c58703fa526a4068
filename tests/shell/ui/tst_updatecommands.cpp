#include "shell/ui/MainWindowFixture.h"

#include "common/Wait.h"
#include "sandbox/Site.h"
#include "sandbox/UpdateHost.h"
#include "shell/Installation.h"
#include "shell/ui/DownLoaderWindow.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/UpdateCommands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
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
    void failedDownloadsAreSaidOnce_data();
    void failedDownloadsAreSaidOnce();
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

namespace {

// Answers every message box as it comes, the upper one first, as a user does; keeps what each said.
class EveryBox : public QObject
{
public:
    QStringList texts;

    EveryBox()
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
                texts.append(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
};

} // namespace

void TestUpdateCommands::failedDownloadsAreSaidOnce_data()
{
    QTest::addColumn<QString>("what");  // "updater" (refreshed first) or "file"
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box");   // the one box; "" none
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<bool>("held");     // the main window held (as by a daytime query) from each press of
                                        // Update until the failure is over
    const QString refresh = QStringLiteral("Error Downloading Program Updater...");
    // The server's length, not the listed one, in the box: the site's own 404 page has its own.
    QTest::newRow("updater: error status over the updater's bytes") << "updater" << "status" << refresh << true << false;
    QTest::newRow("updater: the site's own 404 page") << "updater" << "missing" << refresh << true << false;
    QTest::newRow("updater: a length other than the listed one") << "updater" << "length" << refresh << true << false;
    QTest::newRow("updater: error status, the main window held meanwhile")
        << "updater" << "status" << refresh << true << true;
    QTest::newRow("file: the site's own 404 page") << "file" << "missing" << "" << false << false;
    QTest::newRow("file: a length other than the listed one")
        << "file" << "length" << "Error! File - quillon\r\nFile Size - Expected: 4 - Actual: 5" << false << false;
}

// A download that fails is said in one box at most, once the transfer is over, and the program lives on:
// a failed refresh of the updater leaves the window open as it was, with Update to be pressed again (the
// focus back on it, so that Return tries again rather than pressing Cancel, also after the main window was
// held meanwhile); a failed file closes the window.
void TestUpdateCommands::failedDownloadsAreSaidOnce()
{
    QFETCH(QString, what);
    QFETCH(QString, fault);
    QFETCH(QString, box);
    QFETCH(bool, staysOpen);
    QFETCH(bool, held);
    const QString updater = f.dir->filePath(QStringLiteral("quillon-updater"));
    QFile file(updater);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    using Host = sandbox::UpdateHost;
    Host::Release release{QStringLiteral("2.0.0.31"), QStringLiteral("What the update brings"), {}, {}, {}};
    const QByteArray bytes = what == QLatin1String("updater") ? QByteArray("#!/bin/sh\n") : QByteArray("new\n");
    if (what == QLatin1String("updater"))
        release.updater = bytes;
    else
        release.files = {{QStringLiteral("quillon"), bytes}};
    const auto keys = Host::newKeyPair();
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);
    const QByteArray path = what == QLatin1String("updater") ? Host::UpdaterPath : Host::FilesPath + "quillon";
    if (fault == QLatin1String("missing")) {
        // Listed and signed, but not on the server.
        const QByteArray info = Host::infoFor(release);
        host->publish({release.version, release.description, {}, {}, {}}, keys.second);
        host->setInfo(info, Host::sign(info, keys.second));
    } else {
        host->publish(release, keys.second);
    }
    if (fault == QLatin1String("status")) {
        sandbox::Knob k;
        k.host = QStringLiteral("update");
        k.pathPrefix = path;
        k.status = 404;
        site->addKnob(k);
    }
    if (fault == QLatin1String("length")) // a route added later answers first
        site->on(QStringLiteral("update"), "GET", path, [bytes](const sandbox::Request &) -> std::optional<sandbox::Response> {
            return sandbox::Response::text(bytes + "#");
        });
    auto *updates = new UpdateCommands(*f.window, {updater, f.dir->filePath(QStringLiteral("quillon")), f.dir->path(), {},
                                                   false, [](const QString &) { return true; }});
    updates->checkForUpdates()->trigger();
    QVERIFY(QCoro::waitFor(waitUntil(10000, [this] { return downloader() != nullptr; })));
    const QPointer<DownLoaderWindow> d = downloader();
    const QStringList boxes = box.isEmpty() ? QStringList() : QStringList{box};
    EveryBox answers;
    // Update is pressed with Return, as the window opens with the focus on it.
    QVERIFY(QTest::qWaitForWindowActive(d));
    for (int press = 1; press <= (staysOpen ? 2 : 1); ++press) {
        const QString at = QStringLiteral("press %1").arg(press);
        QTest::keyClick(d->windowHandle(), Qt::Key_Return);
        // The window is the main window's. Its Update's own disable ends inside the hold, which ends next.
        if (held) {
            f.window->holdInput(MainWindow::InputHold::DaytimeQuery, true);
            QVERIFY(QCoro::waitFor(waitUntil(10000, [&] {
                return !d || (answers.texts.size() >= press && !QApplication::activeModalWidget()
                              && !d->updateButton()->testAttribute(Qt::WA_ForceDisabled));
            })));
            f.window->holdInput(MainWindow::InputHold::DaytimeQuery, false);
        }
        if (!staysOpen) {
            QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return !d && !QApplication::activeModalWidget(); })));
            QCOMPARE(answers.texts, boxes);
            if (box.isEmpty())
                QCOMPARE(f.window->statusLine()->MsgLab()->text(), QStringLiteral("Update Error! Update Cancelled!"));
            break;
        }
        QVERIFY2(QCoro::waitFor(waitUntil(10000, [&] {
                     return !d || (answers.texts.size() >= press && !QApplication::activeModalWidget()
                                   && d->updateButton()->isEnabled());
                 })),
                 qPrintable(at + QStringLiteral(": ") + answers.texts.join(QLatin1Char('|'))));
        // Return pressed Update, not Cancel.
        QVERIFY2(d, qPrintable(at + QStringLiteral(": the window closed")));
        QCOMPARE(answers.texts, QStringList(boxes) << (press == 2 ? boxes : QStringList()));
        QCOMPARE(downloader(), d.data());
        // The window is active again once the box is gone, as a window manager makes it.
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        // As it opened: nothing of the failed transfer is left on it.
        QCOMPARE(d->DLProgress()->value(), 0);
        QCOMPARE(d->labPercent()->text(), QStringLiteral("0%"));
        QCOMPARE(d->DLtxt()->text(), QStringLiteral("What the update brings"));
        // Each press fetched the updater again.
        QCOMPARE(site->requests(QStringLiteral("update"), path).size(), press);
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
