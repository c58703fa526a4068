#include "shell/ui/MainWindowFixture.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/ClockSync.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ui/ItemGridView.h"
#include "sandbox/DaytimeServer.h"
#include "shell/ShellState.h"
#include "shell/ui/StatusLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QWindow>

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
            enabledWhileQuerying << w.isEnabled();
    });
    QCoro::waitFor(sync.SetSysClock());
    QCOMPARE(daytime.connections(), 1);
    QCOMPARE(enabledWhileQuerying, QList<bool>{false});
    QVERIFY(w.isEnabled());

    typeTo(w.windowHandle(), "11111");
    QCOMPARE(box->text(), QStringLiteral("4511111111"));
    QVERIFY(!f.core->state().AddRequested);
    QTest::keyClick(w.windowHandle(), Qt::Key_Return);
    QVERIFY(f.core->state().AddRequested);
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
    QVERIFY(!w.isEnabled());
    ClockSync &sync = f.core->clockSync();
    sync.setMaxReadings(1);
    QCoro::waitFor(sync.SetSysClock());
    QCOMPARE(daytime.connections(), 1);
    QVERIFY(!w.isEnabled());

    w.holdInput(MainWindow::InputHold::SetupOpen, false);
    QVERIFY(w.isEnabled());
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    typeTo(w.windowHandle(), "45");
    QCOMPARE(box->text(), QStringLiteral("45"));
}

QTEST_MAIN(TestMainKeys)
#include "tst_mainkeys.moc"
