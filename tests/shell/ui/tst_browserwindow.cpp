/*
 * Tests the program's browser window against one simulated site, started once in initTestCase with
 * two routes: a file offered as an attachment, and a page whose script renames it. A download runs
 * through Qt's own save dialog, which a timer-driven poller answers, so the test checks both where
 * the bytes land and what name the dialog proposed. A second case loads the scripted page, then
 * runs a synchronous XMLHttpRequest for a local file inside it and expects the request to fail.
 */
#include "support/WebEngineTestMain.h"

#include "common/Wait.h"
#include "sandbox/Site.h"
#include "common/WindowPort.h"
#include "shell/ui/BrowserWindow.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

// The program's browser window saves what a page offers for download (a program set-up, say) where the
// user says, as a browser would, and saves nothing when the user cancels.
class TestBrowserWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The save dialog is Qt's own, so the test can fill it in.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The Content-Disposition filename is what the save dialog should propose;
        // savedWhereTheUserSays compares the dialog's text with "quillon-setup.deb".
        m_site.on(QStringLiteral("update"), "GET", "/setup.deb", [](const sandbox::Request &) {
            sandbox::Response r;
            r.header("Content-Type", "application/octet-stream");
            r.header("Content-Disposition", "attachment; filename=\"quillon-setup.deb\"");
            r.body = "the set-up's bytes";
            return std::optional<sandbox::Response>(r);
        });
        // The script overwrites the title, so a loaded title of "script ran" rather than "Listing"
        // proves the page's scripts ran.
        m_site.on(QStringLiteral("item"), "GET", "/scripted", [](const sandbox::Request &) {
            return std::optional<sandbox::Response>(sandbox::Response::html(
                "<html><head><title>Listing</title></head><body>"
                "<script>document.title = 'script ran';</script></body></html>"));
        });
        QVERIFY(m_site.start());
    }
    void savedWhereTheUserSays_data();
    void savedWhereTheUserSays();
    void sitePageKeepsScriptsNotFiles();

private:
    sandbox::Site m_site;
};

void TestBrowserWindow::savedWhereTheUserSays_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
}

void TestBrowserWindow::savedWhereTheUserSays()
{
    QFETCH(bool, save);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept.deb"));
    QString offered;
    // Answers the save dialog once it comes up.
    std::function<void(int)> answer = [&](int tries) {
        // Checks every 20 ms for a modal file dialog; with answer(1500) that is about 30 seconds
        // of retries, armed before openUrl so it is already polling when the download brings the
        // dialog up.
        QTimer::singleShot(20, [&, tries] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                if (tries > 0)
                    answer(tries - 1);
                return;
            }
            // The proposed file name is read before accepting or cancelling, so a non-empty
            // offered also shows that the dialog was reached.
            offered = dialog->findChild<QLineEdit *>()->text();
            if (save) {
                dialog->selectFile(target);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
    };
    answer(1500);

    Browser desktop; // the port's defaults: no desktop browser
    BrowserWindow browser(desktop);
    browser.openUrl(m_site.url(QStringLiteral("update")) + QStringLiteral("/setup.deb"));
    const auto said = [&](const QString &start) { return browser.statusBar()->currentMessage().startsWith(start); };
    if (save) {
        QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return said(QStringLiteral("Download Complete: ")); })));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("the set-up's bytes"));
    } else {
        // On cancel there is no status to wait for, so the dialog having been seen is the signal;
        // the 200 ms then gives a late write time to show up.
        QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return !offered.isEmpty(); })));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(target));
        // Not only the target but any file at all in the folder would mean something was saved
        // despite the cancel.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
    QCOMPARE(offered, QStringLiteral("quillon-setup.deb"));
}

// A page of the site runs its scripts (the group add reads the ticked boxes through them), and
// still reaches no local file.
void TestBrowserWindow::sitePageKeepsScriptsNotFiles()
{
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET-LINE");
    secret.close();

    Browser desktop; // the port's defaults: no desktop browser
    BrowserWindow browser(desktop);
    QSignalSpy loaded(&browser, &BrowserWindow::loadFinished);
    browser.openUrl(m_site.url(QStringLiteral("item")) + QStringLiteral("/scripted"));
    QVERIFY(loaded.wait(60000));
    QCOMPARE(browser.view()->title(), QStringLiteral("script ran"));

    QString answer;
    // The request is synchronous inside a try block: a readable file returns "read:" plus its
    // text, any refusal throws and yields "refused", and answer stays empty until the callback
    // runs.
    browser.view()->page()->runJavaScript(
        QStringLiteral("(function() { try { var x = new XMLHttpRequest(); x.open('GET', '%1', false); x.send();"
                       " return 'read:' + x.responseText; } catch (e) { return 'refused'; } })()")
            .arg(QUrl::fromLocalFile(secret.fileName()).toString()),
        [&](const QVariant &v) { answer = v.toString(); });
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return !answer.isEmpty(); })));
    QCOMPARE(answer, QStringLiteral("refused"));
}

QUILLON_WEBENGINE_TEST_MAIN(TestBrowserWindow)
#include "tst_browserwindow.moc"
