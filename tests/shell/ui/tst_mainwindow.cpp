#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/ui/BidForm.h"
#include "engine/Scheduler.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ui/ItemGridView.h"
#include "shell/AppCore.h"
#include "shell/AutoUpdate.h"
#include "shell/Sounds.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/MessageBox.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Toolbar.h"
#include "shell/ui/Tray.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <time.h>

namespace {
// 2024-03-05 12:00:00 UTC.
constexpr qint64 kNowMs = 1709640000000LL;

QString endText(qint64 s)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(kNowMs + s * 1000, QTimeZone::utc());
    return QLocale::c().toString(t, QStringLiteral("MMM-dd-yy  hh:mm:ss"));
}

AuctionItem item(const QString &number, const QString &category)
{
    AuctionItem r;
    r.ItemNumber = number;
    r.Title = QStringLiteral("Title ") + number;
    r.EndTime = endText(3 * 3600);
    r.CurBid = QStringLiteral("US 10.00");
    r.NumBids = QStringLiteral("1");
    r.Category = category;
    r.ItemUserID = QStringLiteral("bob");
    r.BidQty = QStringLiteral("1");
    return r;
}

// Answers the next modal message box with a button and remembers what it said.
class BoxAnswerer : public QObject
{
public:
    QString title, text;
    int seen = 0;
    void arm(QMessageBox::StandardButton button) { poll(button, 300); }

private:
    void poll(QMessageBox::StandardButton button, int tries)
    {
        QTimer::singleShot(10, this, [this, button, tries] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                ++seen;
                box->button(button)->click();
            } else if (tries > 0) {
                poll(button, tries - 1);
            }
        });
    }
};

struct SilentOutput : SoundOutput
{
    QStringList played;
    void play(const QString &path, std::function<void()> done) override
    {
        played.append(QFileInfo(path).completeBaseName());
        done();
    }
    void beep() override {}
};

QStringList logLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int px(qint64 twips, double dpi)
{
    return qRound(double(twips) * dpi / 1440.0);
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadShowsTheProfile();
    void storedPlaceKeptOrCentred_data();
    void storedPlaceKeptOrCentred();
    void cookieJarKeptOnlyInDebugMode_data();
    void cookieJarKeptOnlyInDebugMode();
    void firstTickDoesTheStartUpDuties();
    void firstRunTickRunsOnlyTheWizard();
    void exitStoresThePlaceAndEndsTheLog();
    void exitWhileMaximisedKeepsTheNormalPlace();
    void exitAsksWhileSnipesArePending_data();
    void exitAsksWhileSnipesArePending();
    void timedBoxesAnswerOnlyTheirOwnCaller();
    void timedBoxLayouts_data();
    void timedBoxLayouts();
    void soundKeyAndCustomRefreshKeys();
    void deleteKeyBelongsToTheNumberBoxWhenItHasTheFocus();
    void toolbarRefreshButtonsAndBusyGuard();
    void bidSetupOnlyFromTitleOrBidColumn();
    void anotherStartShowsTheWindow();

private:
    IniFile &settings() { return m_core->settings(); }
    void makeCore();
    // Builds the window and runs its load; the timers are stopped so the test drives the ticks.
    void load();
    double dpiX() const { return m_window->screen()->logicalDotsPerInchX(); }
    double dpiY() const { return m_window->screen()->logicalDotsPerInchY(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeCore();
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    m_core.reset();
    m_dir.reset();
}

void TestMainWindow::makeCore()
{
    const Paths paths = Paths::forHome(m_dir->path());
    paths.ensure();
    m_core = std::make_unique<AppCore>(paths, std::make_unique<ManualClock>(kNowMs));
}

void TestMainWindow::load()
{
    m_window = std::make_unique<MainWindow>(*m_core);
    m_window->Form_Load();
    m_window->displayTime().stop();
    m_core->scheduler().stop();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindow::loadShowsTheProfile()
{
    settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("bob"));
    settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    settings().setValue(QStringLiteral("Categories"), QStringLiteral("Books"), QStringLiteral("0"));
    for (const AuctionItem &r : {item("111111111", "General"), item("222222222", "Books"), item("333333333", "General")})
        m_core->items().append(r);
    QVERIFY(m_core->items().Save_Auction_Items(false));
    m_core->items().records().resize(1); // the load reads the file
    load();
    MainWindow &w = *m_window;

    QCOMPARE(w.windowTitle(), QStringLiteral("Quillon II  -  User: bob  -  Category: General"));
    QStringList cats;
    QString checked;
    for (QAction *a : w.categoriesMenu()->actions())
        if (a->objectName() == QLatin1String("MnuSubSelectAucCat")) {
            cats.append(a->text());
            if (a->isChecked())
                checked = a->text();
        }
    QCOMPARE(cats, (QStringList{QStringLiteral("Books"), QStringLiteral("General")}));
    QCOMPARE(checked, QStringLiteral("General"));

    // The grid shows the current category's items; the first is selected and shown in the item row.
    QCOMPARE(m_core->items().ItemCount(), 3);
    QCOMPARE(m_core->grid().GridRowCount(), 2);
    QCOMPARE(w.itemNumBoxWidget()->text(), QStringLiteral("111111111"));
    QCOMPARE(w.tray()->toolTip(), QStringLiteral("Total Items=3, Category General=2"));

    // Column widths from twips; the title column takes the rest. (The alarm column is narrower
    // than the header's smallest section and is left out here.)
    QHeaderView *header = w.gridView()->horizontalHeader();
    const int widths[] = {250, 1250, 0, 1825, 450, 750, 1175, 900};
    int sum = 0;
    for (int c = 0; c < 8; ++c) {
        if (c != 0 && c != 2)
            QCOMPARE(header->sectionSize(c), px(widths[c], w.gridView()->logicalDpiX()));
        sum += header->sectionSize(c);
    }
    QVERIFY(header->sectionSize(2) > 0);
    QCOMPARE(sum, w.gridView()->viewport()->width());

    // No settings for the place: 10000 by 5100 twips, centred.
    QCOMPARE(w.size(), QSize(px(10000, dpiX()), px(5100, dpiY())));
    const QRect screen = w.screen()->geometry();
    QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) <= 3);
    QVERIFY(qAbs(w.frameGeometry().center().y() - screen.center().y()) <= 3);

    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Quillon II Version 2.0.0.30"));
    QCOMPARE(w.toolbar()->button(4)->toolTip(), QStringLiteral("Update All Auction Items"));
    QCOMPARE(w.toolbar()->button(7)->toolTip(), QStringLiteral("eBay Home"));
    QCOMPARE(w.toolbar()->button(8)->toolTip(), QStringLiteral("eBay Search"));
    QCOMPARE(w.toolbar()->button(13)->toolTip(), QStringLiteral("Synchronize Clock to NIST"));
    QCOMPARE(settings().value(QStringLiteral("Options"), QStringLiteral("Refresh")), QStringLiteral("60"));
    QVERIFY(QFileInfo(m_core->paths().data(QStringLiteral("Saved Items"))).isDir());
    QVERIFY(m_core->opLog().isOpen());
    QVERIFY(w.statusLine()->soundShownOn()); // a missing switch shows as on
}

void TestMainWindow::storedPlaceKeptOrCentred_data()
{
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("topKept");
    QTest::addColumn<bool>("leftKept");
    QTest::newRow("both on the screen") << "300" << "450" << true << true;
    QTest::newRow("top above the screen") << "-500" << "450" << false << true;
    QTest::newRow("left past the right edge") << "300" << "999999" << true << false;
}

void TestMainWindow::storedPlaceKeptOrCentred()
{
    QFETCH(QString, top);
    QFETCH(QString, left);
    QFETCH(bool, topKept);
    QFETCH(bool, leftKept);
    settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalTop"), top);
    settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalLeft"), left);
    load();
    const QRect screen = m_window->screen()->geometry();
    const QRect frame = m_window->frameGeometry();
    if (topKept)
        QCOMPARE(frame.y(), px(top.toLongLong(), dpiY()));
    else
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 3);
    if (leftKept)
        QCOMPARE(frame.x(), px(left.toLongLong(), dpiX()));
    else
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 3);
}

void TestMainWindow::cookieJarKeptOnlyInDebugMode_data()
{
    QTest::addColumn<QString>("nonSession");
    QTest::addColumn<bool>("kept");
    QTest::newRow("normal run") << "False" << false;
    QTest::newRow("debug mode") << "True" << true;
}

void TestMainWindow::cookieJarKeptOnlyInDebugMode()
{
    QFETCH(QString, nonSession);
    QFETCH(bool, kept);
    settings().setValue(QStringLiteral("Debug"), QStringLiteral("NonSession"), nonSession);
    const QString jar = m_core->paths().system(QStringLiteral("ql2upsc.dat"));
    {
        QFile f(jar);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[bob Session]\r\nsid=1\r\n");
    }
    load();
    QCOMPARE(QFileInfo::exists(jar), kept);
    QCOMPARE(m_core->state().DebugMode, kept);
    QCOMPARE(QFileInfo(m_core->paths().data(QStringLiteral("Debug"))).isDir(), kept);
}

void TestMainWindow::firstTickDoesTheStartUpDuties()
{
    m_core->shell().CmdLine = QStringLiteral("/minimized");
    load();
    const QString logPath = m_core->paths().data(QStringLiteral("OperationLog.txt"));
    QVERIFY(logLines(logPath).isEmpty());
    m_window->DisplayTime_Timer();
    const QStringList lines = logLines(logPath);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QLatin1String(" - Program Started - 2.0.0.30 - Rev: 1 - ")), qPrintable(lines[0]));
    // "/MINIMIZED" in any letter case; with no notification area to come back from, the window is
    // minimised but never hidden.
    QVERIFY(m_window->isMinimized());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_core->shell().CmdLine.isEmpty());
    // The clock label shows the program clock.
    QCOMPARE(m_window->statusLine()->TimeIs()->text(), QStringLiteral("12:00:00 pm"));

    m_window->DisplayTime_Timer();
    QCOMPARE(logLines(logPath).size(), 1);
}

void TestMainWindow::firstRunTickRunsOnlyTheWizard()
{
    m_core->shell().FirstRun = true;
    int wizards = 0;
    bool hiddenDuringWizard = false;
    m_window = std::make_unique<MainWindow>(*m_core);
    m_window->hooks().firstRunWizard = [&] {
        ++wizards;
        hiddenDuringWizard = !m_window->isVisible();
    };
    m_window->Form_Load();
    QVERIFY(m_window->displayTime().isActive());
    QVERIFY(m_core->scheduler().isRunning());
    const QString logPath = m_core->paths().data(QStringLiteral("OperationLog.txt"));

    m_window->DisplayTime_Timer();
    QCOMPARE(wizards, 1);
    QVERIFY(hiddenDuringWizard);
    QVERIFY(m_window->isVisible());
    // The wizard restarts both timers at its end; until then neither runs.
    QVERIFY(!m_window->displayTime().isActive());
    QVERIFY(!m_core->scheduler().isRunning());
    QVERIFY(logLines(logPath).isEmpty());

    m_window->DisplayTime_Timer();
    QCOMPARE(wizards, 1);
    QCOMPARE(logLines(logPath).size(), 1);
}

void TestMainWindow::exitStoresThePlaceAndEndsTheLog()
{
    load();
    MainWindow &w = *m_window;
    QSignalSpy unloaded(&w, &MainWindow::unloaded);
    w.resize(700, 400);
    w.move(30, 45);
    QVERIFY(waitFor(2000, [&] { return w.frameGeometry().topLeft() == QPoint(30, 45); }));
    w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
    QCOMPARE(unloaded.count(), 1);

    IniFile stored(m_core->paths().settingsFile);
    const auto twips = [](int pixels, double dpi) { return QString::number(qRound(pixels * 1440.0 / dpi)); };
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalWidth")), twips(700, dpiX()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalHeight")), twips(400, dpiY()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalLeft")), twips(30, dpiX()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalTop")), twips(45, dpiY()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("WindowState")), QStringLiteral("0"));
    const QStringList lines = logLines(m_core->paths().data(QStringLiteral("OperationLog.txt")));
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.last().endsWith(QLatin1String(" - Program Ended")), qPrintable(lines.last()));
    QVERIFY(!m_core->opLog().isOpen());
    QVERIFY(!m_core->scheduler().isRunning());

    // The next start comes back at the stored place and size.
    m_window.reset();
    m_core.reset();
    makeCore();
    load();
    QCOMPARE(m_window->size(), QSize(700, 400));
    QCOMPARE(m_window->frameGeometry().topLeft(), QPoint(30, 45));
}

void TestMainWindow::exitWhileMaximisedKeepsTheNormalPlace()
{
    settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalWidth"), QStringLiteral("9000"));
    settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalLeft"), QStringLiteral("150"));
    load();
    m_window->showMaximized();
    QVERIFY(waitFor(2000, [&] { return m_window->isMaximized(); }));
    QVERIFY(m_window->close());
    IniFile stored(m_core->paths().settingsFile);
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("WindowState")), QStringLiteral("2"));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalWidth")), QStringLiteral("9000"));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalLeft")), QStringLiteral("150"));
}

void TestMainWindow::exitAsksWhileSnipesArePending_data()
{
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("lead");
    QTest::addColumn<bool>("asks");
    QTest::newRow("snipe set up") << "1" << "" << 15 << true;
    QTest::newRow("snipe within two minutes") << "1" << "BidPending" << 15 << true;
    QTest::newRow("bid placed") << "1" << "Bid Placed" << 0 << false;
    QTest::newRow("warning off") << "0" << "" << 15 << false;
}

void TestMainWindow::exitAsksWhileSnipesArePending()
{
    QFETCH(QString, warning);
    QFETCH(QString, status);
    QFETCH(int, lead);
    QFETCH(bool, asks);
    settings().setValue(QStringLiteral("Options"), QStringLiteral("BidsPendWarning"), warning);
    AuctionItem r = item("444444444", QString());
    r.MyBid = QStringLiteral("25.00");
    r.BidSecs = lead;
    r.BidStatus = status;
    m_core->items().append(r);
    QVERIFY(m_core->items().Save_Auction_Items(false));
    load();
    MainWindow &w = *m_window;

    if (asks) {
        BoxAnswerer no;
        no.arm(QMessageBox::No);
        QVERIFY(!w.close());
        QCOMPARE(no.seen, 1);
        QCOMPARE(no.title, QStringLiteral("Quillon II Warning!"));
        QCOMPARE(no.text, QStringLiteral("You have pending bid(s), if you exit the program now, these bids will not be "
                                         "placed. Do you still wish to exit?"));
        QVERIFY(!w.isUnloaded());
        QVERIFY(w.isVisible());
        QVERIFY(m_core->opLog().isOpen());

        // The program itself ending the run asks nothing.
        m_core->shell().ShutdownInProgress = true;
        QVERIFY(w.Form_QueryUnload());
        m_core->shell().ShutdownInProgress = false;

        BoxAnswerer yes;
        yes.arm(QMessageBox::Yes);
        QVERIFY(w.close());
        QCOMPARE(yes.seen, 1);
    } else {
        BoxAnswerer none;
        none.arm(QMessageBox::No);
        QVERIFY(w.close());
        QCOMPARE(none.seen, 0);
    }
    QVERIFY(w.isUnloaded());
}

void TestMainWindow::timedBoxesAnswerOnlyTheirOwnCaller()
{
    load();
    // A shutdown warning counting down and a mail warning, both up at once.
    std::unique_ptr<TimedMessage> shutdown =
        m_window->DisplayMsg(QStringLiteral("Warning! Windows Will Shutdown In:"), true, 2, 12, true);
    std::unique_ptr<TimedMessage> mail = m_window->DisplayMsg(QStringLiteral("Sending results"), true, 0, 10, true);
    auto *mailBox = dynamic_cast<TimedMessageBox *>(mail.get());
    auto *shutdownBox = dynamic_cast<TimedMessageBox *>(shutdown.get());
    QVERIFY(mailBox && shutdownBox);
    QCOMPARE(shutdownBox->windowTitle(), QStringLiteral("Quillon II"));
    QVERIFY(shutdownBox->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    mailBox->cmdCancel()->click();
    QVERIFY(mail->MsgBoxCancel());
    QVERIFY(!shutdown->answered());

    // The count-down runs out: OK for the shutdown only.
    QVERIFY(waitFor(5000, [&] { return shutdown->MsgBoxOK(); }));
    QCOMPARE(shutdownBox->labNum()->text(), QStringLiteral("0"));
    QVERIFY(!shutdown->MsgBoxCancel());
    QVERIFY(!mail->MsgBoxOK());

    // A box that asks is ended only by its answer, never by closing it.
    std::unique_ptr<TimedMessage> ask = m_window->DisplayMsg(QStringLiteral("Sure?"), true, 0, 10, true);
    auto *askBox = dynamic_cast<TimedMessageBox *>(ask.get());
    QVERIFY(!askBox->close());
    QVERIFY(askBox->isVisible());
    QVERIFY(!ask->answered());
    ask.reset();
    QVERIFY(!shutdown->MsgBoxCancel());
}

void TestMainWindow::timedBoxLayouts_data()
{
    QTest::addColumn<bool>("buttons");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("countShown");
    QTest::addColumn<bool>("buttonsShown");
    QTest::addColumn<int>("points");
    QTest::newRow("count-down") << true << 20 << 12 << true << true << 12;
    QTest::newRow("buttons only") << true << 0 << 10 << false << true << 10;
    QTest::newRow("text without buttons") << false << 15 << 0 << false << false << 8;
    QTest::newRow("negative seconds") << true << -1 << -3 << false << false << 8;
}

void TestMainWindow::timedBoxLayouts()
{
    QFETCH(bool, buttons);
    QFETCH(int, seconds);
    QFETCH(int, fontSize);
    QFETCH(bool, countShown);
    QFETCH(bool, buttonsShown);
    QFETCH(int, points);
    TimedMessageBox box;
    box.DisplayMsg(QStringLiteral("A message that is long enough to wrap over more than one line of the box"), buttons,
                   seconds, fontSize, true);
    QVERIFY(box.isVisible());
    QCOMPARE(box.labNum()->isVisible(), countShown);
    QCOMPARE(box.cmdOK()->isVisible(), buttonsShown);
    QCOMPARE(box.cmdCancel()->isVisible(), buttonsShown);
    QCOMPARE(box.labMsg()->font().pointSize(), points);
    if (countShown)
        QCOMPARE(box.labNum()->text(), QString::number(seconds));
    QTest::qWait(1200);
    // Only the count-down layout counts, and none of them answers before its time.
    if (countShown)
        QVERIFY(box.SecsLeft() < seconds);
    QVERIFY(!box.answered());
}

void TestMainWindow::soundKeyAndCustomRefreshKeys()
{
    load();
    MainWindow &w = *m_window;
    SilentOutput out;
    m_core->sounds().setOutput(&out);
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
    QCOMPARE(m_core->shell().AutoUpdateMins, 3);
    QCOMPARE(m_core->shell().UpdateCountdown, 180);
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Custom Auto Update Time....3 Minutes"));
    QCOMPARE(m_core->shell().KeyShift, 0); // released

    // F6 alone switches the running refresh off.
    QTest::keyClick(win, Qt::Key_F6);
    QCOMPARE(m_core->shell().AutoUpdateMins, 0);
    QCOMPARE(w.statusLine()->TimeToUpdateLab()->text(), QStringLiteral("00:00"));
    m_core->sounds().setOutput(nullptr);
}

void TestMainWindow::deleteKeyBelongsToTheNumberBoxWhenItHasTheFocus()
{
    m_core->items().append(item("555555555", QString()));
    QVERIFY(m_core->items().Save_Auction_Items(false));
    load();
    MainWindow &w = *m_window;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(m_core->grid().Col(), 2);

    w.itemNumBoxWidget()->setFocus();
    QVERIFY(waitFor(1000, [&] { return QApplication::focusWidget() == w.itemNumBoxWidget(); }));
    {
        BoxAnswerer quiet;
        quiet.arm(QMessageBox::No);
        QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
        QTest::qWait(100);
        QCOMPARE(quiet.seen, 0);
    }

    w.gridView()->setFocus();
    QVERIFY(waitFor(1000, [&] { return QApplication::focusWidget() == w.gridView(); }));
    BoxAnswerer no;
    no.arm(QMessageBox::No);
    QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
    QCOMPARE(no.seen, 1);
    QVERIFY(no.text.contains(QLatin1String("555555555")));
    QCOMPARE(m_core->items().ItemCount(), 1);
}

void TestMainWindow::toolbarRefreshButtonsAndBusyGuard()
{
    load();
    MainWindow &w = *m_window;
    AppState &state = m_core->state();
    QAction *updateAll = w.toolbar()->button(QStringLiteral("UpdateAll"));

    // With no items nothing is asked for.
    updateAll->trigger();
    QVERIFY(!state.UpdateRequested && !state.ManualUpdate);

    m_core->items().append(item("666666666", QString()));
    updateAll->trigger();
    QVERIFY(state.UpdateRequested && state.ManualUpdate);
    state.UpdateRequested = state.ManualUpdate = false;

    // While a refresh runs the button stops it and asks for nothing new.
    state.UpdatingItems = true;
    updateAll->trigger();
    QVERIFY(state.CancelDownload);
    QVERIFY(!state.UpdateRequested);

    // The other buttons wait for the download.
    state.CancelDownload = false;
    w.toolbar()->button(QStringLiteral("Add"))->trigger();
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Busy, Download In Progress...."));
    QVERIFY(!state.AddRequested);
    state.UpdatingItems = false;
    w.toolbar()->button(QStringLiteral("Add"))->trigger();
    QVERIFY(state.AddRequested);
}

void TestMainWindow::bidSetupOnlyFromTitleOrBidColumn()
{
    m_core->items().append(item("777777777", QString()));
    QVERIFY(m_core->items().Save_Auction_Items(false));
    load();
    QAction *bidSetup = m_window->toolbar()->button(QStringLiteral("BidSetup"));
    // Opens the bid dialog from the button, notes what it shows and closes it again; returns how many opened.
    const auto press = [&] {
        int opened = 0;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            if (auto *form = qobject_cast<BidForm *>(QApplication::activeModalWidget())) {
                ++opened;
                QVERIFY(m_core->state().BidFormOpen);
                // The tick writes the remaining time into the open dialog.
                m_window->DisplayTime_Timer();
                const QLabel *time = form->findChild<QLabel *>(QStringLiteral("TimeRemainLab"));
                QVERIFY(time && time->text().startsWith(QLatin1String("Time Remaining: ")));
                form->close();
            }
        });
        poll.start();
        bidSetup->trigger();
        poll.stop();
        return opened;
    };

    QCOMPARE(press(), 0);
    QCOMPARE(m_window->statusLine()->MsgLab()->text(), QStringLiteral("No User! Can't Setup Bid..."));

    m_core->state().UserID = QStringLiteral("bob");
    ItemGridData &grid = m_core->grid();
    for (const auto &[col, opens] : {std::pair{2, true}, std::pair{3, false}, std::pair{5, true}}) {
        grid.setCurrentCell(1, col);
        grid.Get_GridSelection();
        QCOMPARE(press(), opens ? 1 : 0);
        QVERIFY(!m_core->state().BidFormOpen);
        QVERIFY(!m_window->bidForm());
    }
}

void TestMainWindow::anotherStartShowsTheWindow()
{
    load();
    m_window->showMinimized();
    QVERIFY(waitFor(2000, [&] { return m_window->isMinimized(); }));
    m_window->showFromOtherStart();
    QVERIFY(waitFor(2000, [&] { return !m_window->isMinimized(); }));
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
