#include "shell/ui/MainWindowFixture.h"
#include "shell/ui/ListFileMenus.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/SavedItemPage.h"
#include "shell/ui/BrowserWindow.h"
#include "shell/ui/StatusLine.h"
#include "sandbox/Site.h"
#include "support/WebEngineTestMain.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <QLabel>
#include <QLineEdit>

using namespace fixture;

// The archived pages of the item in the number box: shown in a browser window of the program's own,
// or said missing.
class TestArchivedPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }
    void savedPageOpensInABrowserWindow();
    void savedPageReachesNothing();
    void webLinkOfASavedPageOpensInTheDesktopBrowser_data();
    void webLinkOfASavedPageOpensInTheDesktopBrowser();
    void missingPages_data();
    void missingPages();

private:
    WindowFixture f;
};

void TestArchivedPages::savedPageOpensInABrowserWindow()
{
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    QVERIFY(QCoro::waitFor(saveItemPage(f.core->state(), QStringLiteral("4500000001"),
                                        QStringLiteral("<html><title>Saved Lamp</title><body>Saved Lamp</body></html>"))));
    w.itemNumBoxWidget()->setText(QStringLiteral("4500000001"));
    w.setStatus(QString());
    w.listFiles()->MnuTitleShowItem_Click();
    BrowserWindow *browser = w.browserWindow();
    QVERIFY(browser);
    QSignalSpy loaded(browser, &BrowserWindow::loadFinished);
    QVERIFY(loaded.wait(60000));
    QVERIFY(loaded.at(0).at(0).toBool());
    QCOMPARE(browser->view()->url().toLocalFile(), savedPagePath(f.core->state(), QStringLiteral("4500000001")));
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return browser->windowTitle() == QLatin1String("Saved Lamp"); })));
    QCOMPARE(w.statusLine()->MsgLab()->text(), QString());
}

// A saved page came from the site or from anyone, and lies beside the profile's secrets. Shown, its
// scripts don't run, and neither a script nor the page itself reaches a local file or the web.
void TestArchivedPages::savedPageReachesNothing()
{
    sandbox::Site site;
    QVERIFY(site.start());
    QFile secret(f.dir->filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET-LINE");
    secret.close();
    const QString fileUrl = QUrl::fromLocalFile(secret.fileName()).toString();
    // Reads the file the way the page's own script would (the page's origin and its settings).
    const QString readScript = QStringLiteral("(function() { try { var x = new XMLHttpRequest();"
                                              " x.open('GET', '%1', false); x.send(); return 'read:' + x.responseText; }"
                                              " catch (e) { return 'refused'; } })()")
                                   .arg(fileUrl);

    QVERIFY(f.load());
    MainWindow &w = *f.window;
    const QString page = QStringLiteral("<html><head><title>Saved Lamp</title></head><body>Saved Lamp"
                                        "<img src=\"%1/beacon.gif\">"
                                        "<script>document.title = 'script ran'; document.title = %2;</script>"
                                        "</body></html>")
                             .arg(site.url(QStringLiteral("item")), readScript);
    QVERIFY(QCoro::waitFor(saveItemPage(f.core->state(), QStringLiteral("4500000001"), page)));
    w.itemNumBoxWidget()->setText(QStringLiteral("4500000001"));
    w.listFiles()->MnuTitleShowItem_Click();
    BrowserWindow *browser = w.browserWindow();
    QVERIFY(browser);
    QSignalSpy loaded(browser, &BrowserWindow::loadFinished);
    QVERIFY(loaded.wait(60000));
    // The page's scripts and images are done by the time it has loaded.
    QCOMPARE(browser->view()->title(), QStringLiteral("Saved Lamp"));
    QCOMPARE(site.log().size(), 0);

    // Even a script run in the page (here the program's own) gets no local file from it.
    QString answer;
    browser->view()->page()->runJavaScript(readScript, QWebEngineScript::ApplicationWorld,
                                           [&](const QVariant &v) { answer = v.toString(); });
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return !answer.isEmpty(); })));
    QCOMPARE(answer, QStringLiteral("refused"));
}

namespace {
// The browser port as the window sees it: records what goes to the desktop's browser.
struct DesktopBrowserRecorder : Browser
{
    QStringList opened;
    bool openDesktopBrowser(const QString &url) override
    {
        opened.append(url);
        return true;
    }
};
} // namespace

void TestArchivedPages::webLinkOfASavedPageOpensInTheDesktopBrowser_data()
{
    QTest::addColumn<QString>("page"); // {site}: the simulated site's item host
    QTest::addColumn<bool>("click");   // the user clicks the link that fills the page
    QTest::addColumn<bool>("desktop"); // the link's address goes to the desktop's browser
    const QString link = QStringLiteral("<a href=\"{site}/ws/eBayISAPI.dll?ViewItem&item=4500000001\" "
                                        "style=\"display:block;width:100%;height:400px\">Brass lamp</a>");
    QTest::newRow("a clicked web link") << QStringLiteral("<html><head><title>Saved Lamp</title></head>"
                                                          "<body style=\"margin:0\">%1</body></html>").arg(link)
                                        << true << true;
    QTest::newRow("a refresh to the web") << QStringLiteral("<html><head><title>Saved Lamp</title>"
                                                            "<meta http-equiv=\"refresh\" content=\"0;url={site}/\">"
                                                            "</head><body>Saved Lamp</body></html>")
                                          << false << false;
    QTest::newRow("a form sent to the web")
        << QStringLiteral("<html><head><title>Saved Lamp</title></head><body style=\"margin:0\">"
                          "<form action=\"{site}/ws/eBayISAPI.dll\" method=\"get\"><input name=\"MfcISAPICommand\" "
                          "type=\"hidden\" value=\"MakeBid\"><input type=\"submit\" value=\"Place bid\" "
                          "style=\"display:block;width:100%;height:400px\"></form></body></html>")
        << true << false;
}

// A saved page's web link opens in the desktop's browser, with nothing of the profile; the program's
// window stays on the local page, and nothing else the page asks for reaches the web.
void TestArchivedPages::webLinkOfASavedPageOpensInTheDesktopBrowser()
{
    QFETCH(QString, page);
    QFETCH(bool, click);
    QFETCH(bool, desktop);
    sandbox::Site site;
    QVERIFY(site.start());
    page.replace(QStringLiteral("{site}"), site.url(QStringLiteral("item")));
    const QString saved = f.dir->filePath(QStringLiteral("saved.html"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(page.toUtf8());
    file.close();

    DesktopBrowserRecorder port;
    BrowserWindow browser(port);
    QSignalSpy loaded(&browser, &BrowserWindow::loadFinished);
    browser.openUrl(QUrl::fromLocalFile(saved).toString());
    QVERIFY(loaded.wait(60000));
    QVERIFY(loaded.at(0).at(0).toBool());
    QCOMPARE(browser.view()->title(), QStringLiteral("Saved Lamp"));

    // Real clicks in the page's top left corner, again until one lands: a page just laid out may not
    // take input yet.
    QWidget *surface = browser.view()->focusProxy();
    QVERIFY(surface);
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return surface->isVisible() && surface->width() > 50; })));
    const auto clickedThrough = [&] {
        if (click && browser.view()->url().isLocalFile())
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 40));
        return !port.opened.isEmpty() || site.log().size() > 0 || !browser.view()->url().isLocalFile();
    };
    const QString expected = site.url(QStringLiteral("item")) + QStringLiteral("/ws/eBayISAPI.dll?ViewItem&item=4500000001");
    if (desktop) {
        QVERIFY2(QCoro::waitFor(waitUntil(20000, clickedThrough)), "nothing reached the desktop's browser");
        QTest::qWait(500); // a later click's answer, had it been let through
        QVERIFY(!port.opened.isEmpty());
        for (const QString &opened : std::as_const(port.opened))
            QCOMPARE(opened, expected);
    } else {
        // Time for the page to go, had it been let go.
        QCoro::waitFor(waitUntil(3000, clickedThrough));
        QCOMPARE(port.opened, QStringList());
    }
    QCOMPARE(site.log().size(), 0);
    QCOMPARE(browser.view()->url().toLocalFile(), saved);
    QCOMPARE(browser.view()->title(), QStringLiteral("Saved Lamp"));
}

void TestArchivedPages::missingPages_data()
{
    QTest::addColumn<bool>("bidAnswer"); // the bid answer, else the item page
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("status");
    QTest::newRow("no bid answer") << true << "4500000001" << false << "No Bid Results Found....";
    QTest::newRow("no item page") << false << "4500000001" << false << "No Item Found....";
    QTest::newRow("not a number names no file") << false << "../OperationLog.txt" << false << "No Item Found....";
    QTest::newRow("empty box: nothing") << false << "" << false << "";
    QTest::newRow("busy") << false << "4500000001" << true << "Busy, Download In Progress....";
}

void TestArchivedPages::missingPages()
{
    QFETCH(bool, bidAnswer);
    QFETCH(QString, box);
    QFETCH(bool, busy);
    QFETCH(QString, status);
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    w.setStatus(QString());
    w.itemNumBoxWidget()->setText(box);
    f.core->state().Downloading = busy;
    if (bidAnswer)
        w.listFiles()->MnuSubPopupBidResults_Click();
    else
        w.listFiles()->MnuTitleShowItem_Click();
    f.core->state().Downloading = false;
    QCOMPARE(w.statusLine()->MsgLab()->text(), status);
    QVERIFY(!w.browserWindow());
}

QUILLON_WEBENGINE_TEST_MAIN(TestArchivedPages)
#include "tst_archivedpages.moc"
