/*
 * Tests the connection check that a failed item-page read falls back on, with the program
 * assembled as it starts. Program points the web host either at a listening loopback server or at
 * a closed port, and the item pages always at a closed port. check calls GetConStatusAlt directly
 * and reads the single operation-log line it writes. refreshRunOffline refreshes two items and
 * checks the run's outcome, status text, failed-item line and how many connection checks the log
 * records.
 */
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "core/ItemList.h"
#include "engine/ItemRefresh.h"
#include "net/ConnectionCheck.h"
#include "net/HttpExchange.h"
#include "sandbox/DaytimeServer.h"
#include "shell/AppCore.h"
#include "support/ItemBuilder.h"
#include "support/OpLogLines.h"
#include "support/RecordingGridHost.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Outcome = ItemRefresh::Outcome;

namespace {

// The program as it starts, with its web host either taking connections or a closed port, and its
// item pages always on a closed port, so every page read fails and the run asks the connection check.
struct Program
{
    // Members are built in declaration order, so dir exists before core uses its path. attached is
    // destroyed first, before the window and core it links.
    QTemporaryDir dir;
    QTcpServer web;
    std::unique_ptr<AppCore> core;
    RecordingGridHost window;
    std::unique_ptr<AppCore::WindowAttachment> attached;

    explicit Program(bool webReachable)
    {
        const quint16 closed = sandbox::DaytimeServer::closedPort();
        quint16 webPort = closed;
        // If listening fails, webPort stays on the closed port and the online row sees no
        // connection.
        if (webReachable && web.listen(QHostAddress::LocalHost, 0))
            webPort = web.serverPort();
        core = std::make_unique<AppCore>(Paths::forHome(dir.path()));
        attached = core->attachWindow(window);
        AppState &state = core->state();
        // The log is opened before any check runs, so log() reads every line the check or run
        // writes.
        state.opLog.open(state.paths.data(QStringLiteral("OperationLog.txt")));
        state.settings.setValue(QStringLiteral("Hosts"), QStringLiteral("USHome"),
                                QStringLiteral("http://127.0.0.1:") + QString::number(webPort));
        state.settings.setValue(QStringLiteral("Hosts"), QStringLiteral("USItem"),
                                QStringLiteral("http://127.0.0.1:") + QString::number(closed));
        // A 3000 ms time-out and a 50 ms retry delay keep each failed page read short, so both
        // rows finish quickly.
        core->http().setTimeoutMs(3000);
        core->http().setRetryDelayMs(50);
    }
    QStringList log() const { return opLogLines(core->state().opLog.path()); }
};

} // namespace

// The check a failed page read asks: a connection to the site's web host, as the program builds it.
class TestConnectionCheck : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void refreshRunOffline_data();
    void refreshRunOffline();
};

void TestConnectionCheck::check_data()
{
    QTest::addColumn<bool>("webReachable");
    QTest::newRow("web host listening") << true;
    QTest::newRow("web host on a closed port") << false;
}

void TestConnectionCheck::check()
{
    QFETCH(bool, webReachable);
    Program p(webReachable);
    QVERIFY(p.dir.isValid());

    // waitFor turns the event loop until the check ends; the answer is true only when the web host
    // accepts the connection.
    QCOMPARE(QCoro::waitFor(GetConStatusAlt(p.core->state())), webReachable);

    const QStringList log = p.log();
    // Each check writes exactly one line. Online it carries a seconds figure with three decimals,
    // for example "Checking Internet Connection 0.012 - Connected".
    QCOMPARE(log.size(), 1);
    if (webReachable)
        QVERIFY2(QRegularExpression(QStringLiteral("^Checking Internet Connection \\d+\\.\\d{3} - Connected$"))
                     .match(log.first())
                     .hasMatch(),
                 qPrintable(log.first()));
    else
        QCOMPARE(log.first(), QStringLiteral("Checking Internet Connection - No Internet Connection Detected"));
}

void TestConnectionCheck::refreshRunOffline_data()
{
    QTest::addColumn<bool>("webReachable");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("itemLine");

    // Offline the run stops at the first item; online a page that can't be read fails that item only.
    QTest::newRow("offline") << false << int(Outcome::Stopped)
                             << QStringLiteral("Error! Item Update Failed! - No Internet Connection!")
                             << QStringLiteral("Error! Item Update Failed! - No Internet Connection! - 4500000001");
    QTest::newRow("online, page unreadable") << true << int(Outcome::Completed) << QStringLiteral("Update Completed")
                                             << QStringLiteral("Error! Item Update Failed! - 4500000001");
}

void TestConnectionCheck::refreshRunOffline()
{
    QFETCH(bool, webReachable);
    QFETCH(int, outcome);
    QFETCH(QString, status);
    QFETCH(QString, itemLine);
    Program p(webReachable);
    QVERIFY(p.dir.isValid());
    ItemList &items = p.core->items();
    for (const QString &number : {QStringLiteral("4500000001"), QStringLiteral("4500000002")})
        items.append(ItemBuilder(number).title(QStringLiteral("Item ") + number).category(QStringLiteral("General")));

    // The outcome column holds an int, so the enum result is cast before comparing.
    QCOMPARE(int(QCoro::waitFor(p.core->refresh().UpdateItems(0))), outcome);

    QVERIFY2(p.window.status().startsWith(status), qPrintable(p.window.status()));
    const QStringList log = p.log();
    QVERIFY2(log.contains(itemLine), qPrintable(log.join(QLatin1Char('\n'))));
    const QString checked = webReachable ? QStringLiteral("Checking Internet Connection ")
                                         : QStringLiteral("Checking Internet Connection - No Internet Connection Detected");
    // Online, both items fail and each failure asks the check, giving two matching lines. Offline,
    // the run stops at the first item, giving one.
    QVERIFY2(log.filter(checked).size() == (webReachable ? 2 : 1), qPrintable(log.join(QLatin1Char('\n'))));
    // The updating flag must be cleared whether the run stopped or completed.
    QVERIFY(!p.core->state().UpdatingItems);
}

QTEST_GUILESS_MAIN(TestConnectionCheck)
#include "tst_connectioncheck.moc"
