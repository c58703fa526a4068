#include "support/WebEngineTestMain.h"

#include "common/Wait.h"
#include "sandbox/Site.h"
#include "shell/ui/BrowserWindow.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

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
        m_site.on(QStringLiteral("update"), "GET", "/setup.deb", [](const sandbox::Request &) {
            sandbox::Response r;
            r.header("Content-Type", "application/octet-stream");
            r.header("Content-Disposition", "attachment; filename=\"quillon-setup.deb\"");
            r.body = "the set-up's bytes";
            return std::optional<sandbox::Response>(r);
        });
        QVERIFY(m_site.start());
    }
    void savedWhereTheUserSays_data();
    void savedWhereTheUserSays();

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
        QTimer::singleShot(20, [&, tries] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                if (tries > 0)
                    answer(tries - 1);
                return;
            }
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

    BrowserWindow browser;
    browser.openUrl(m_site.url(QStringLiteral("update")) + QStringLiteral("/setup.deb"));
    const auto said = [&](const QString &start) { return browser.statusBar()->currentMessage().startsWith(start); };
    if (save) {
        QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return said(QStringLiteral("Download Complete: ")); })));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("the set-up's bytes"));
    } else {
        QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return !offered.isEmpty(); })));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
    QCOMPARE(offered, QStringLiteral("quillon-setup.deb"));
}

QUILLON_WEBENGINE_TEST_MAIN(TestBrowserWindow)
#include "tst_browserwindow.moc"
