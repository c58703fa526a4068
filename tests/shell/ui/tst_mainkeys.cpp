#include "shell/ui/MainWindowFixture.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/ClockSync.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ui/ItemGridView.h"
#include "sandbox/DaytimeServer.h"
#include "shell/ShellState.h"
#include "shell/ui/CommentWindow.h"
#include "shell/ui/StatusLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWindow>

#include <memory>

using namespace fixture;

// The main window's keys, seen before the control with the focus gets them.
class TestMainKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void soundKeyAndCustomRefreshKeys();
    void deleteKeyBelongsToTheNumberBoxWhenItHasTheFocus();
    void returnInTheNumberBoxAdds();
    void keysReachTheNumberBoxAfterAClockSync();
    void ownedWindowsTakeKeysDuringAStalledQuery_data();
    void ownedWindowsTakeKeysDuringAStalledQuery();
    void syncEndingWhileSetupIsOpenLeavesTheWindowOff();

private:
    WindowFixture f;
    // The window loaded and active, the keyboard focus in "Item #".
    bool loadWithTheFocusInTheBox()
    {
        if (!f.load())
            return false;
        MainWindow &w = *f.window;
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return false;
        QLineEdit *box = w.itemNumBoxWidget();
        box->setFocus();
        return QCoro::waitFor(waitUntil(1000, [box] { return QApplication::focusWidget() == box; }));
    }
    // The clock's daytime servers are the one given.
    bool useDaytime(sandbox::DaytimeServer &daytime)
    {
        if (!daytime.listen())
            return false;
        for (int i = 0; i < ClockSync::ServerCount; ++i)
            f.settings().setValue(QStringLiteral("Hosts"), QStringLiteral("Daytime%1").arg(i), QStringLiteral("127.0.0.1"));
        f.settings().setValue(QStringLiteral("Hosts"), QStringLiteral("DaytimePort"), QString::number(daytime.port()));
        return true;
    }
};

void TestMainKeys::soundKeyAndCustomRefreshKeys()
{
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    SilentOutput out;
    f.core->sounds().setOutput(&out);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWindow *win = w.windowHandle();

    QTest::keyClick(win, Qt::Key_F9);
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Sound is On...."));
    QCOMPARE(out.played, QStringList{QStringLiteral("General")});
    QVERIFY(w.statusLine()->soundShownOn());
    QTest::keyClick(win, Qt::Key_F9);
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Sound is Off...."));
    QVERIFY(!w.statusLine()->soundShownOn());
    QCOMPARE(out.played.size(), 1);

    for (int i = 0; i < 3; ++i)
        QTest::keyClick(win, Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(f.core->shell().AutoUpdateMins, 3);
    QCOMPARE(f.core->shell().UpdateCountdown, 180);
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Custom Auto Update Time....3 Minutes"));
    QCOMPARE(f.core->shell().KeyShift, 0); // released

    // F6 alone switches the running refresh off.
    QTest::keyClick(win, Qt::Key_F6);
    QCOMPARE(f.core->shell().AutoUpdateMins, 0);
    QCOMPARE(w.statusLine()->TimeToUpdateLab()->text(), QStringLiteral("00:00"));
    f.core->sounds().setOutput(nullptr);
}

void TestMainKeys::deleteKeyBelongsToTheNumberBoxWhenItHasTheFocus()
{
    f.core->items().append(item("555555555", QString()));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(f.core->grid().Col(), int(ItemGridData::TitleColumn));

    w.itemNumBoxWidget()->setFocus();
    QVERIFY(QCoro::waitFor(waitUntil(1000, [&] { return QApplication::focusWidget() == w.itemNumBoxWidget(); })));
    {
        BoxAnswerer quiet;
        quiet.arm(QMessageBox::No);
        QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
        QTest::qWait(100);
        QCOMPARE(quiet.seen, 0);
    }

    w.gridView()->setFocus();
    QVERIFY(QCoro::waitFor(waitUntil(1000, [&] { return QApplication::focusWidget() == w.gridView(); })));
    BoxAnswerer no;
    no.arm(QMessageBox::No);
    QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
    QCOMPARE(no.seen, 1);
    QVERIFY(no.text.contains(QLatin1String("555555555")));
    QCOMPARE(f.core->items().ItemCount(), 1);
}

void TestMainKeys::returnInTheNumberBoxAdds()
{
    QVERIFY(loadWithTheFocusInTheBox());
    MainWindow &w = *f.window;
    QLineEdit *box = w.itemNumBoxWidget();
    QTest::keyClicks(box, QStringLiteral("4511111111"));
    QVERIFY(!f.core->state().AddRequested);
    QTest::keyClick(box, Qt::Key_Return);
    // The same request as the toolbar's Add: the next tick adds the number in the box.
    QVERIFY(f.core->state().AddRequested);
    QCOMPARE(box->text(), QStringLiteral("4511111111"));
}

namespace {

// Typed as the user types: to the window, which hands the keys to its control with the focus.
void typeTo(QWindow *window, const char *keys)
{
    for (const char *k = keys; *k; ++k)
        QTest::keyClick(window, *k);
}

} // namespace

// The window takes no input while a daytime query runs; once the sync is over, what the user types goes
// into "Item #" again, where it went before, and Return adds it.
void TestMainKeys::keysReachTheNumberBoxAfterAClockSync()
{
    sandbox::DaytimeServer daytime;
    QVERIFY(useDaytime(daytime));
    QVERIFY(loadWithTheFocusInTheBox());
    MainWindow &w = *f.window;
    QLineEdit *box = w.itemNumBoxWidget();
    typeTo(w.windowHandle(), "45111");

    ClockSync &sync = f.core->clockSync();
    sync.setMaxReadings(1);
    QList<bool> enabledWhileQuerying;
    connect(&sync, &ClockSync::daytimeQueryRunning, &w, [&](bool running) {
        if (running)
            enabledWhileQuerying << (w.centralWidget()->isEnabled() || w.menuBar()->isEnabled());
    });
    QCoro::waitFor(sync.SetSysClock());
    QCOMPARE(daytime.connections(), 1);
    QCOMPARE(enabledWhileQuerying, QList<bool>{false});
    QVERIFY(w.isEnabled() && w.centralWidget()->isEnabled() && w.menuBar()->isEnabled());

    typeTo(w.windowHandle(), "11111");
    QCOMPARE(box->text(), QStringLiteral("4511111111"));
    QVERIFY(!f.core->state().AddRequested);
    QTest::keyClick(w.windowHandle(), Qt::Key_Return);
    QVERIFY(f.core->state().AddRequested);
}

void TestMainKeys::ownedWindowsTakeKeysDuringAStalledQuery_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("typed");
    QTest::newRow("the bid dialog's Your Maximum Bid") << QStringLiteral("bid") << QStringLiteral("12345.67");
    QTest::newRow("Item Comment") << QStringLiteral("comment") << QStringLiteral("12345678901234567890");
}

// A daytime query holds the main window alone: what the user types meanwhile into a window it owns (the
// bid dialog, Item Comment), while a time server keeps the query waiting for its answer, all arrives.
void TestMainKeys::ownedWindowsTakeKeysDuringAStalledQuery()
{
    QFETCH(QString, window);
    QFETCH(QString, typed);
    // A daytime server that takes the connection and never answers; the others refuse at once.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    f.settings().setValue(QStringLiteral("Hosts"), QStringLiteral("Daytime0"),
                          QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    for (int i = 1; i < ClockSync::ServerCount; ++i)
        f.settings().setValue(QStringLiteral("Hosts"), QStringLiteral("Daytime%1").arg(i),
                              QStringLiteral("127.0.0.1:%1").arg(sandbox::DaytimeServer::closedPort()));
    f.core->items().append(item("555555555", QString()));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(loadWithTheFocusInTheBox());
    MainWindow &w = *f.window;

    std::unique_ptr<QWidget> owned;
    QWidget *box = nullptr;
    const auto boxText = [&] {
        if (auto *line = qobject_cast<QLineEdit *>(box))
            return line->text();
        return static_cast<QPlainTextEdit *>(box)->toPlainText();
    };
    if (window == QLatin1String("bid")) {
        const BidForm::Context context{f.core->state(), f.core->items(), nullptr, nullptr, false, 0x00FFFFFF};
        auto form = std::make_unique<BidForm>(context, BidSetup::Selection{{QStringLiteral("555555555")}, QStringLiteral("555555555"), false}, &w);
        box = form->findChild<QLineEdit *>(QStringLiteral("MaxBidAmt"));
        owned = std::move(form);
        owned->show();
    } else {
        auto comment = std::make_unique<CommentWindow>(*f.core, &w);
        box = comment->CommentTxt();
        comment->Add_Comment(QStringLiteral("555555555"));
        owned = std::move(comment);
    }
    QVERIFY(box);
    owned->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(owned.get()));
    box->setFocus();
    QVERIFY(QCoro::waitFor(waitUntil(1000, [&] { return QApplication::focusWidget() == box; })));
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->clear();
    else
        static_cast<QPlainTextEdit *>(box)->clear();

    ClockSync &sync = f.core->clockSync();
    sync.setMaxReadings(1);
    sync.setDaytimeWaitMs(120000); // ended by the test once the keys are typed
    sync.setDaytimeSpacingMs(0);
    bool running = false;
    connect(&sync, &ClockSync::daytimeQueryRunning, &w, [&](bool on) { running = on; });
    QCoro::Task<> run = sync.SetSysClock();
    bool ended = false;
    // The server goes: the query ends (also when a check below fails).
    const auto endQuery = [&] {
        if (ended)
            return;
        ended = true;
        for (QTcpSocket *socket : std::as_const(held))
            socket->abort();
        silent.close();
        QCoro::waitFor(std::move(run));
    };
    const auto endAtLast = qScopeGuard(endQuery);
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return running && !held.isEmpty(); })));
    QVERIFY(!w.centralWidget()->isEnabled());

    typeTo(owned->windowHandle(), typed.toLatin1().constData());
    QVERIFY(running);
    QCOMPARE(boxText(), typed);
    QCOMPARE(QApplication::focusWidget(), box);

    // Once the query is over the main window takes input again and the owned window keeps its focus.
    endQuery();
    QVERIFY(!running);
    QVERIFY(w.centralWidget()->isEnabled());
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(boxText(), typed);
}

// Setup keeps the window from taking input while it is open; a daytime query that starts and ends
// meanwhile does not give the window back, closing Setup does, with the focus where it was.
void TestMainKeys::syncEndingWhileSetupIsOpenLeavesTheWindowOff()
{
    sandbox::DaytimeServer daytime;
    QVERIFY(useDaytime(daytime));
    QVERIFY(loadWithTheFocusInTheBox());
    MainWindow &w = *f.window;
    QLineEdit *box = w.itemNumBoxWidget();

    w.holdInput(MainWindow::InputHold::SetupOpen, true);
    QVERIFY(!w.centralWidget()->isEnabled());
    // Nor do the window's own keys act meanwhile (F9 would switch the sound).
    const bool soundOn = f.core->sounds().soundOn();
    QTest::keyClick(w.windowHandle(), Qt::Key_F9);
    QCOMPARE(f.core->sounds().soundOn(), soundOn);
    ClockSync &sync = f.core->clockSync();
    sync.setMaxReadings(1);
    QCoro::waitFor(sync.SetSysClock());
    QCOMPARE(daytime.connections(), 1);
    QVERIFY(!w.centralWidget()->isEnabled());

    w.holdInput(MainWindow::InputHold::SetupOpen, false);
    QVERIFY(w.centralWidget()->isEnabled());
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    typeTo(w.windowHandle(), "45");
    QCOMPARE(box->text(), QStringLiteral("45"));
}

QTEST_MAIN(TestMainKeys)
#include "tst_mainkeys.moc"
