#include "shell/ui/MainWindowFixture.h"

#include "common/AppState.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/ItemFileFormat.h"
#include "core/ItemList.h"
#include "engine/ClockSync.h"
#include "engine/ui/BidForm.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "itemlist/ui/ItemGridView.h"
#include "net/PasswordStore.h"
#include "net/SiteTable.h"
#include "shell/ClipboardIntake.h"
#include "shell/SingleInstance.h"
#include "shell/ui/BrowserWindow.h"
#include "shell/ui/MessageBox.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Toolbar.h"
#include "shell/ui/Tray.h"
#include "support/WebEngineTestMain.h"

#include <QApplication>
#include <QAction>
#include <QStyle>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>

using namespace fixture;

// The main window: its load over a profile, the first ticks, the end of the run and its question,
// timed message boxes, the toolbar and the bid dialog it opens.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void loadShowsTheProfile();
    void categoryChoiceRedrawsTheGrid();
    void itemPopupMovesTheItems();
    void importRedrawsTheGrid();
    void storedPlaceKeptOrCentred_data();
    void storedPlaceKeptOrCentred();
    void storedPlaceFittedOntoTheScreen_data();
    void storedPlaceFittedOntoTheScreen();
    void toolbarButtonsHaveWordsAndPictures();
    void siteChoiceRetitlesHomeAndSearch();
    void cookieJarKeptOnlyInDebugMode_data();
    void cookieJarKeptOnlyInDebugMode();
    void firstTickDoesTheStartUpDuties();
    void firstRunTickRunsOnlyTheWizard_data();
    void firstRunTickRunsOnlyTheWizard();
    void loginExitEndsTheRunBeforeTheWindow();
    void exitStoresThePlaceAndEndsTheLog();
    void exitWhileMaximisedKeepsTheNormalPlace();
    void exitAsksWhileSnipesArePending_data();
    void exitAsksWhileSnipesArePending();
    void exitWithAnUnsavedList_data();
    void exitWithAnUnsavedList();
    void exitLetsAHandOverBeAdded();
    void timedBoxesAnswerOnlyTheirOwnCaller();
    void okCancelQuestions_data();
    void okCancelQuestions();
    void toolbarRefreshButtonsAndBusyGuard();
    void bidSetupOnlyFromTitleOrBidColumn();
    void bidSetupMailBoxFollowsTheAccount_data();
    void bidSetupMailBoxFollowsTheAccount();
    void anotherStartShowsTheWindow();
    void taskbarButtonKeptWithoutANotificationArea();
    void anotherStartDuringTheLoginWaitsForTheLoad();
    void highBidderLabelAndNumberBox();
    void userColoursReadOnADarkTheme();
    void pagesOpenInNewBrowserWindows();
    void bidDialogTimeIsItsOwnItems();
    void unwritableFilesAreSaidAtStart();
    void interruptedSavesClearedAtStart();
    void damagedSeenListReportedInTheLog();

private:
    WindowFixture f;
};

void TestMainWindow::loadShowsTheProfile()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("bob"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("Books"), QStringLiteral("0"));
    for (const AuctionItem &r : {item("111111111", "General"), item("222222222", "Books"), item("333333333", "General")})
        f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    f.core->items().records().resize(1); // the load reads the file
    QVERIFY(f.load());
    MainWindow &w = *f.window;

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
    QCOMPARE(f.core->items().ItemCount(), 3);
    QCOMPARE(f.core->grid().GridRowCount(), 2);
    QCOMPARE(w.itemNumBoxWidget()->text(), QStringLiteral("111111111"));
    QCOMPARE(w.tray()->toolTip(), QStringLiteral("Total Items=3, Category General=2"));

    // Column widths from twips, widened where the font needs more for numbers and amounts; the title
    // column takes the rest. (The alarm column is narrower than the header's smallest section and is
    // left out here.)
    QHeaderView *header = w.gridView()->horizontalHeader();
    const int widths[] = {250, 1250, 0, 1825, 450, 750, 1175, 900};
    int sum = 0;
    for (int c = 0; c < 8; ++c) {
        if (c != 0 && c != 2)
            QCOMPARE(header->sectionSize(c),
                     qMax(px(widths[c], w.gridView()->logicalDpiX()), w.gridView()->textWidth(c)));
        sum += header->sectionSize(c);
    }
    QVERIFY(header->sectionSize(2) > 0);
    QCOMPARE(sum, w.gridView()->viewport()->width());
    // A twelve-digit item number is shown whole in its column and in the number box.
    const QString twelve = QStringLiteral("110000000001");
    QVERIFY(header->sectionSize(1) > w.gridView()->fontMetrics().horizontalAdvance(twelve));
    QVERIFY(w.itemNumBoxWidget()->width() > w.itemNumBoxWidget()->fontMetrics().horizontalAdvance(twelve));

    // No settings for the place (a first start): two thirds of the work area or more, centred.
    const QRect workArea = w.screen()->availableGeometry();
    QVERIFY(workArea.contains(w.frameGeometry()));
    QVERIFY(w.frameGeometry().width() >= workArea.width() * 2 / 3);
    QVERIFY(w.frameGeometry().height() >= workArea.height() * 2 / 3);
    const QRect screen = w.screen()->geometry();
    QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) <= 3);
    QVERIFY(qAbs(w.frameGeometry().center().y() - screen.center().y()) <= 3);

    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Quillon II Version 2.0.0.30"));
    QCOMPARE(w.toolbar()->button(4)->toolTip(), QStringLiteral("Update All Auction Items"));
    QCOMPARE(w.toolbar()->button(7)->toolTip(), QStringLiteral("eBay Home"));
    QCOMPARE(w.toolbar()->button(8)->toolTip(), QStringLiteral("eBay Search"));
    QCOMPARE(w.toolbar()->button(13)->toolTip(), QStringLiteral("Synchronize Clock to NIST"));
    QCOMPARE(f.settings().value(QStringLiteral("Options"), QStringLiteral("Refresh")), QStringLiteral("60"));
    QVERIFY(QFileInfo(f.core->paths().data(QStringLiteral("Saved Items"))).isDir());
    QVERIFY(f.core->opLog().isOpen());
    QVERIFY(w.statusLine()->soundShownOn()); // a missing switch shows as on
}

void TestMainWindow::categoryChoiceRedrawsTheGrid()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("bob"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("Books"), QStringLiteral("0"));
    for (const AuctionItem &r : {item("111111111", "General"), item("222222222", "Books"), item("333333333", "General")})
        f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    const auto entry = [&](const QString &name) -> QAction * {
        for (QAction *a : w.categoriesMenu()->actions())
            if (a->objectName() == QLatin1String("MnuSubSelectAucCat") && a->text() == name)
                return a;
        return nullptr;
    };
    QVERIFY(entry(QStringLiteral("Books")));
    entry(QStringLiteral("Books"))->trigger();
    QCOMPARE(w.windowTitle(), QStringLiteral("Quillon II  -  User: bob  -  Category: Books"));
    QCOMPARE(f.core->grid().GridRowCount(), 1);
    QCOMPARE(w.itemNumBoxWidget()->text(), QStringLiteral("222222222"));
    QCOMPARE(f.core->state().CurrentCategory, QStringLiteral("Books"));
    QTest::qWait(10); // the entries are made again after the command
    QVERIFY(entry(QStringLiteral("Books"))->isChecked());
    QVERIFY(!entry(QStringLiteral("General"))->isChecked());

    // A click on the status line moves on to the next category (after the last, the first).
    QTest::mouseClick(w.statusLine()->MsgLab(), Qt::LeftButton);
    QCOMPARE(w.windowTitle(), QStringLiteral("Quillon II  -  User: bob  -  Category: General"));
    QCOMPARE(f.core->grid().GridRowCount(), 2);
}

void TestMainWindow::itemPopupMovesTheItems()
{
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("Books"), QStringLiteral("0"));
    for (const AuctionItem &r : {item("111111111", "General"), item("333333333", "General")})
        f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    ItemGridView *view = f.window->gridView();

    QStringList entries;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup || popup->objectName() != QLatin1String("MnuTitleItemPopup"))
            return;
        poll.stop();
        for (QAction *a : popup->actions())
            if (!a->isSeparator())
                entries.append(a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
        auto *moveTo = popup->findChild<QMenu *>(QStringLiteral("MnuSubPopupMoveto"));
        QVERIFY(moveTo);
        for (QAction *a : moveTo->actions())
            if (a->text() == QLatin1String("Books"))
                a->trigger();
        popup->close();
    });
    poll.start();
    // A right press on the second row's title.
    const QRect cell = view->visualRect(view->model()->index(1, ItemGridData::TitleColumn));
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    QVERIFY(QCoro::waitFor(waitUntil(2000, [&] { return !entries.isEmpty(); })));

    QCOMPARE(entries, (QStringList{QStringLiteral("Comment (off)"), QStringLiteral("Delete Item"),
                                   QStringLiteral("Move Item To"), QStringLiteral("Setup Item Bid"),
                                   QStringLiteral("Update Item"), QStringLiteral("Display Bid Results (off)"),
                                   QStringLiteral("Display Bid History"), QStringLiteral("Display Log Entries")}));
    const ItemList &items = f.core->items();
    QCOMPARE(items[items.indexOf(QStringLiteral("333333333"))].Category, QStringLiteral("Books"));
    QCOMPARE(items[items.indexOf(QStringLiteral("111111111"))].Category, QStringLiteral("General"));
    QCOMPARE(f.core->grid().GridRowCount(), 1);
    // Saved with its backup copy.
    QVERIFY(f.core->items().flushSaves());
    QVERIFY(QFileInfo::exists(items.backupFilePath()));
}

// File > Import Auction Items with the same items in another order, some in another category: once
// the box says so, every row of the grid shows the item it stands for, and only the current category's.
void TestMainWindow::importRedrawsTheGrid()
{
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("Books"), QStringLiteral("0"));
    QVector<AuctionItem> before{AuctionItem()};
    for (int n = 1; n <= 6; ++n) {
        AuctionItem r = item(QStringLiteral("11000000000%1").arg(n), QStringLiteral("General"));
        r.EndTime = endText(n * 3600);
        before.append(r);
    }
    for (int i = 1; i < before.size(); ++i)
        f.core->items().append(before[i]);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    QCOMPARE(f.core->grid().GridRowCount(), 6);

    // The copy: the list backwards, the second and fifth items moved to Books.
    QVector<AuctionItem> copy{AuctionItem()};
    for (int i = before.size() - 1; i >= 1; --i)
        copy.append(before[i]);
    copy[2].Category = QStringLiteral("Books");
    copy[5].Category = QStringLiteral("Books");
    const QString path = f.dir->filePath(QStringLiteral("reordered.dat"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ItemFileFormat::encode(copy));
    }

    // The open dialog gets the copy; the box that says how many came in is answered, the grid read as
    // it stands when the box is up.
    QStringList shownWhenSaid;
    int tries = 1000;
    std::function<void()> answer = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QAbstractItemModel *model = f.window->gridView()->model();
            for (int row = 0; row < f.core->grid().GridRowCount(); ++row)
                shownWhenSaid.append(model->index(row, ItemGridData::ItemNumberColumn).data().toString());
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (--tries > 0)
            QTimer::singleShot(10, answer);
    };
    QTimer::singleShot(10, answer);
    QAction *import = f.window->findChild<QAction *>(QStringLiteral("MnuTitleImportItems"));
    QVERIFY(import);
    import->trigger();
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), QStringLiteral("Auction Items Imported...."));

    const ItemList &items = f.core->items();
    const ItemGridData &grid = f.core->grid();
    QAbstractItemModel *model = f.window->gridView()->model();
    QStringList shown;
    // The rows under the items (the grid fills the view) are empty.
    for (int row = grid.GridRowCount(); row < model->rowCount(); ++row)
        QVERIFY(model->index(row, ItemGridData::ItemNumberColumn).data().toString().isEmpty());
    for (int row = 1; row <= grid.GridRowCount(); ++row) {
        const QString number = model->index(row - 1, ItemGridData::ItemNumberColumn).data().toString();
        const int i = grid.itemAt(row);
        QVERIFY2(i >= 1 && i <= items.ItemCount(), qPrintable(number));
        QCOMPARE(number, items[i].ItemNumber);
        QCOMPARE(items[i].Category, QStringLiteral("General"));
        shown.append(number);
    }
    shown.sort();
    QCOMPARE(shown, (QStringList{"110000000001", "110000000003", "110000000004", "110000000006"}));
    // Already so when the box said the items were in.
    shownWhenSaid.sort();
    QCOMPARE(shownWhenSaid, shown);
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
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalTop"), top);
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalLeft"), left);
    QVERIFY(f.load());
    const QRect screen = f.window->screen()->geometry();
    const QRect frame = f.window->frameGeometry();
    if (topKept)
        QCOMPARE(frame.y(), px(top.toLongLong(), f.dpiY()));
    else
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 3);
    if (leftKept)
        QCOMPARE(frame.x(), px(left.toLongLong(), f.dpiX()));
    else
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 3);
}

void TestMainWindow::storedPlaceFittedOntoTheScreen_data()
{
    // Twips as stored: 15 to the pixel at 96 dots per inch.
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::newRow("wider than the screen") << "20000" << "5100" << "0" << "0";
    QTest::newRow("taller than the screen") << "10000" << "20000" << "300" << "300";
    QTest::newRow("left of the screen") << "10000" << "5100" << "-30000" << "300";
    QTest::newRow("below the screen") << "10000" << "5100" << "300" << "90000";
}

// However the place and size were stored (another screen, another scale), the window comes up with its
// frame inside the work area.
void TestMainWindow::storedPlaceFittedOntoTheScreen()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, left);
    QFETCH(QString, top);
    const QString options = QStringLiteral("Options");
    f.settings().setValue(options, QStringLiteral("NormalWidth"), width);
    f.settings().setValue(options, QStringLiteral("NormalHeight"), height);
    f.settings().setValue(options, QStringLiteral("NormalLeft"), left);
    f.settings().setValue(options, QStringLiteral("NormalTop"), top);
    // The selected item's seller and high bidder with the longest names the site allows: the labels
    // showing them don't widen the window past the screen.
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    AuctionItem r = item("111111111", "General");
    r.Seller = QString(64, QLatin1Char('s'));
    r.HighBidder = QString(64, QLatin1Char('h'));
    f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    QVERIFY(f.window->findChild<QLabel *>(QStringLiteral("labSeller"))->text().endsWith(r.Seller));
    const QRect workArea = f.window->screen()->availableGeometry();
    // Fitted with the frame once the frame is known, a moment after the window is shown.
    const auto inside = [&] { return workArea.contains(f.window->frameGeometry()); };
    QVERIFY2(QCoro::waitFor(waitUntil(10000, inside)),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(f.window->frameGeometry().x()).arg(f.window->frameGeometry().y())
                            .arg(f.window->frameGeometry().width()).arg(f.window->frameGeometry().height())));
}

// Every button says what it does and shows a picture of it; the clock and Setup no longer show a red
// cross and a list.
void TestMainWindow::toolbarButtonsHaveWordsAndPictures()
{
    f.settings().setValue(QStringLiteral("Locale"), QStringLiteral("HomeTitle"), QString());
    QVERIFY(f.load());
    Toolbar *bar = f.window->toolbar();
    const auto image = [](const QIcon &icon) { return icon.pixmap(24, 24).toImage(); };
    int buttons = 0;
    for (int i = 1; i <= 14; ++i) {
        QAction *a = bar->button(i);
        QVERIFY(a);
        if (a->isSeparator())
            continue;
        ++buttons;
        QVERIFY2(!a->toolTip().isEmpty(), qPrintable(Toolbar::keyOf(a)));
        QVERIFY2(!a->icon().isNull(), qPrintable(Toolbar::keyOf(a)));
    }
    QCOMPARE(buttons, 10);
    const QStyle *style = bar->style();
    QVERIFY(image(bar->button(QStringLiteral("SetClock"))->icon()) != image(style->standardIcon(QStyle::SP_BrowserStop)));
    QVERIFY(image(bar->button(QStringLiteral("Setup"))->icon())
            != image(style->standardIcon(QStyle::SP_FileDialogListView)));
    QCOMPARE(bar->button(7)->toolTip(), QStringLiteral("eBay Home Page"));
}

// A site chosen while the program runs (the Setup dialog, the first-run wizard) retitles the Home and
// Search buttons at once, not at the next start.
void TestMainWindow::siteChoiceRetitlesHomeAndSearch()
{
    QVERIFY(f.load());
    Toolbar *bar = f.window->toolbar();
    QCOMPARE(bar->button(QStringLiteral("Home"))->toolTip(), QStringLiteral("eBay Home"));
    Keys::Locale::SiteIndex.set(f.settings(), 8);
    Set_Site_Locale(f.core->state(), 8);
    f.window->applySiteTips();
    QCOMPARE(bar->button(QStringLiteral("Home"))->toolTip(), QStringLiteral("eBay Startseite"));
    QCOMPARE(bar->button(QStringLiteral("Search"))->toolTip(), QStringLiteral("eBay Suchen"));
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
    f.settings().setValue(QStringLiteral("Debug"), QStringLiteral("NonSession"), nonSession);
    const QString jar = f.core->paths().system(QStringLiteral("ql2upsc.dat"));
    {
        QFile f(jar);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[bob Session]\r\nsid=1\r\n");
    }
    QVERIFY(f.load());
    QCOMPARE(QFileInfo::exists(jar), kept);
    QCOMPARE(f.core->state().DebugMode, kept);
    QCOMPARE(QFileInfo(f.core->paths().data(QStringLiteral("Debug"))).isDir(), kept);
}

void TestMainWindow::firstTickDoesTheStartUpDuties()
{
    f.core->shell().CmdLine = QStringLiteral("/minimized");
    QVERIFY(f.load());
    const QString logPath = f.core->paths().data(QStringLiteral("OperationLog.txt"));
    QVERIFY(opLogLines(logPath).isEmpty());
    f.window->DisplayTime_Timer();
    const QStringList lines = opLogLines(logPath);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QLatin1String("Program Started - 2.0.0.30 - Rev: 1 - ")), qPrintable(lines[0]));
    // "/MINIMIZED" in any letter case; with no notification area to come back from, the window is
    // minimised but never hidden.
    QVERIFY(f.window->isMinimized());
    QVERIFY(f.window->isVisible());
    QVERIFY(f.core->shell().CmdLine.isEmpty());
    // The clock label shows the program clock.
    QCOMPARE(f.window->statusLine()->TimeIs()->text(), QStringLiteral("12:00:00 pm"));

    f.window->DisplayTime_Timer();
    QCOMPARE(opLogLines(logPath).size(), 1);
}

void TestMainWindow::firstRunTickRunsOnlyTheWizard_data()
{
    QTest::addColumn<bool>("endedDuringTheWizard"); // a signal's end comes while the wizard is open
    QTest::newRow("wizard closed") << false;
    QTest::newRow("run ended while the wizard is open") << true;
}

// The first tick runs the wizard alone, the window not shown yet and neither the tick nor the scheduler running
// meanwhile; once it is closed the run goes on. A run ended while it was open stays ended: the window does
// not show again, and nothing ticks or schedules, not even when a daytime query under way ends after it.
void TestMainWindow::firstRunTickRunsOnlyTheWizard()
{
    QFETCH(bool, endedDuringTheWizard);
    f.core->shell().FirstRun = true;
    int wizards = 0;
    bool hiddenDuringWizard = false;
    bool timersStoodDuringWizard = false;
    f.window = std::make_unique<MainWindow>(*f.core);
    f.window->hooks().firstRunWizard = [&] {
        ++wizards;
        hiddenDuringWizard = !f.window->isVisible();
        timersStoodDuringWizard = !f.window->displayTime().isActive() && !f.core->scheduler().isRunning();
        if (endedDuringTheWizard)
            f.window->endWithoutQuestion();
    };
    f.window->Form_Load();
    QVERIFY(f.window->displayTime().isActive());
    QVERIFY(f.core->scheduler().isRunning());
    // The wizard comes first: the load leaves the window to be shown once the wizard is closed.
    QVERIFY(!f.window->isVisible());
    const QString logPath = f.core->paths().data(QStringLiteral("OperationLog.txt"));

    f.window->DisplayTime_Timer();
    QCOMPARE(wizards, 1);
    QVERIFY(hiddenDuringWizard);
    QVERIFY(timersStoodDuringWizard);
    QCOMPARE(f.window->isUnloaded(), endedDuringTheWizard);
    QCOMPARE(f.window->isVisible(), !endedDuringTheWizard);
    QCOMPARE(f.window->displayTime().isActive(), !endedDuringTheWizard);
    QCOMPARE(f.core->scheduler().isRunning(), !endedDuringTheWizard);
    if (endedDuringTheWizard) {
        Q_EMIT f.core->clockSync().daytimeQueryRunning(false);
        QVERIFY(!f.window->displayTime().isActive());
        return;
    }
    QVERIFY(opLogLines(logPath).isEmpty());

    f.window->DisplayTime_Timer();
    QCOMPARE(wizards, 1);
    QCOMPARE(opLogLines(logPath).size(), 1);
}

void TestMainWindow::loginExitEndsTheRunBeforeTheWindow()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("amy"));
    f.settings().setValue(QStringLiteral("LogIn"), QStringLiteral("amy"), QStringLiteral("1"));
    f.window = std::make_unique<MainWindow>(*f.core);
    int asked = 0;
    f.window->hooks().loginDialog = [&] {
        ++asked;
        return false;
    };
    QVERIFY(!f.window->Form_Load());
    QCOMPARE(asked, 1);
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->displayTime().isActive());
    QVERIFY(!f.core->scheduler().isRunning());

    // A member taken in the dialog: the load goes on.
    f.window = std::make_unique<MainWindow>(*f.core);
    f.window->hooks().loginDialog = [&] { return true; };
    QVERIFY(f.window->Form_Load());
    QVERIFY(f.window->isVisible());
    f.window->displayTime().stop();
    f.core->scheduler().stop();
}

void TestMainWindow::exitStoresThePlaceAndEndsTheLog()
{
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    QSignalSpy unloaded(&w, &MainWindow::unloaded);
    w.resize(700, 400);
    w.move(30, 45);
    QVERIFY(QCoro::waitFor(waitUntil(2000, [&] { return w.frameGeometry().topLeft() == QPoint(30, 45); })));
    w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
    QCOMPARE(unloaded.count(), 1);

    IniFile stored(f.core->paths().settingsFile);
    const auto twips = [](int pixels, double dpi) { return QString::number(qRound(pixels * 1440.0 / dpi)); };
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalWidth")), twips(700, f.dpiX()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalHeight")), twips(400, f.dpiY()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalLeft")), twips(30, f.dpiX()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("NormalTop")), twips(45, f.dpiY()));
    QCOMPARE(stored.value(QStringLiteral("Options"), QStringLiteral("WindowState")), QStringLiteral("0"));
    const QStringList lines = opLogLines(f.core->paths().data(QStringLiteral("OperationLog.txt")));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), QStringLiteral("Program Ended"));
    QVERIFY(!f.core->opLog().isOpen());
    QVERIFY(!f.core->scheduler().isRunning());

    // The next start comes back at the stored place and size.
    f.window.reset();
    f.core.reset();
    f.makeCore();
    QVERIFY(f.load());
    QCOMPARE(f.window->size(), QSize(700, 400));
    QCOMPARE(f.window->frameGeometry().topLeft(), QPoint(30, 45));
}

void TestMainWindow::exitWhileMaximisedKeepsTheNormalPlace()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalWidth"), QStringLiteral("9000"));
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("NormalLeft"), QStringLiteral("150"));
    QVERIFY(f.load());
    f.window->showMaximized();
    QVERIFY(QCoro::waitFor(waitUntil(2000, [&] { return f.window->isMaximized(); })));
    QVERIFY(f.window->close());
    IniFile stored(f.core->paths().settingsFile);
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
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("BidsPendWarning"), warning);
    AuctionItem r = item("444444444", QString());
    r.MyBid = QStringLiteral("25.00");
    r.BidSecs = lead;
    r.BidStatus = status;
    f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    MainWindow &w = *f.window;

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
        QVERIFY(f.core->opLog().isOpen());

        // The program itself ending the run asks nothing.
        f.core->shell().ShutdownInProgress = true;
        QVERIFY(w.Form_QueryUnload());
        f.core->shell().ShutdownInProgress = false;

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

namespace {
// A file size limit for the whole process: a write past it fails part-way, as on a full disk (root
// ignores folder modes).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = rlim_t(bytes);
        m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        lift();
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isSet() const { return m_set; }
    void lift() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};
} // namespace

void TestMainWindow::exitWithAnUnsavedList_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QList<int>>("answers"); // the buttons clicked in the boxes, in order
    QTest::addColumn<bool>("roomAtRetry"); // the disk takes the file again before Retry is clicked
    QTest::addColumn<bool>("kept"); // the change is on disk after the exit
    const int retry = QMessageBox::Retry;
    const int exitAnyway = QMessageBox::Ignore;
    QTest::newRow("File > Exit, exit anyway") << "user" << QList<int>{exitAnyway} << false << false;
    QTest::newRow("File > Exit, retry in vain, exit anyway") << "user" << QList<int>{retry, exitAnyway} << false << false;
    QTest::newRow("File > Exit, retry once there is room") << "user" << QList<int>{retry} << true << true;
    QTest::newRow("a signal") << "signal" << QList<int>{} << false << false;
    QTest::newRow("an update start") << "update" << QList<int>{} << false << false;
}

void TestMainWindow::exitWithAnUnsavedList()
{
    QFETCH(QString, route);
    QFETCH(QList<int>, answers);
    QFETCH(bool, roomAtRetry);
    QFETCH(bool, kept);
    const QString changed = QStringLiteral("600000001");
    ItemList &list = f.core->items();
    for (int i = 0; i < 100; ++i)
        list.append(item(QString::number(500000000 + i), QString()));
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(f.load());
    MainWindow &w = *f.window;

    // The item file outgrows the limit with one more item; the log and the settings stay well under it.
    const qint64 fileSize = QFileInfo(list.itemFilePath()).size();
    QVERIFY(QFileInfo(f.logPath()).size() < fileSize / 4);
    QVERIFY(QFileInfo(f.core->paths().settingsFile).size() < fileSize / 4);
    FileSizeLimit limit(fileSize);
    QVERIFY(limit.isSet());
    list.append(item(changed, QString()));
    // Still under way as the exit begins: its failure is learnt there.
    QVERIFY(list.Save_Auction_Items(false));

    QStringList texts, buttons;
    qsizetype next = 0;
    QTimer answerer;
    answerer.setInterval(10);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || next >= answers.size())
            return;
        texts << box->text();
        buttons = {box->button(QMessageBox::Retry)->text(), box->button(QMessageBox::Ignore)->text()};
        const auto answer = QMessageBox::StandardButton(answers[next++]);
        if (answer == QMessageBox::Retry && roomAtRetry)
            limit.lift();
        box->button(answer)->click();
    });
    answerer.start();
    if (route == QLatin1String("signal")) {
        w.endWithoutQuestion();
    } else {
        f.core->shell().ShutdownInProgress = route == QLatin1String("update");
        QVERIFY(w.close());
    }
    answerer.stop();
    limit.lift();
    QVERIFY(w.isUnloaded());

    QCOMPARE(texts.size(), answers.size());
    for (const QString &text : std::as_const(texts)) {
        QVERIFY2(text.startsWith(QStringLiteral("The item list could not be saved: ")), qPrintable(text));
        // The cause: the write cut short by the limit, as the system names it.
        QVERIFY2(text.contains(QStringLiteral(" bytes written (File too large)")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("If you exit now, the changes made since it was last saved will be lost.")),
                 qPrintable(text));
    }
    if (!answers.isEmpty())
        QCOMPARE(buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Exit Anyway")}));
    QCOMPARE(w.exitStatus(), kept ? 0 : 1);
    const QStringList lines = opLogLines(f.logPath());
    QCOMPARE(lines.last(), QStringLiteral("Program Ended"));
    const QString lost = QStringLiteral("Item File Not Saved At Exit - Changes Since The Last Save Lost - ");
    QCOMPARE(lines.at(lines.size() - 2).startsWith(lost), !kept);

    f.window.reset();
    f.core.reset();
    f.makeCore();
    f.core->items().Load_Auction_Items();
    QCOMPARE(f.core->items().indexOf(changed) > 0, kept);
}

void TestMainWindow::okCancelQuestions_data()
{
    QTest::addColumn<Questions::OkCancelIcon>("icon");
    QTest::addColumn<QMessageBox::Icon>("shown");
    QTest::addColumn<QMessageBox::StandardButton>("click");
    QTest::newRow("information, OK") << Questions::OkCancelIcon::Information << QMessageBox::Information
                                     << QMessageBox::Ok;
    QTest::newRow("question, Cancel") << Questions::OkCancelIcon::Question << QMessageBox::Question
                                      << QMessageBox::Cancel;
}

void TestMainWindow::okCancelQuestions()
{
    QFETCH(Questions::OkCancelIcon, icon);
    QFETCH(QMessageBox::Icon, shown);
    QFETCH(QMessageBox::StandardButton, click);
    QVERIFY(f.load());
    BoxAnswerer box;
    box.arm(click);
    QCOMPARE(f.window->askOkCancel(QStringLiteral("Click OK to go on."), QStringLiteral("Title"), icon),
             click == QMessageBox::Ok);
    QCOMPARE(box.seen, 1);
    QCOMPARE(box.title, QStringLiteral("Title"));
    QCOMPARE(box.text, QStringLiteral("Click OK to go on."));
    QCOMPARE(box.icon, shown);
    QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.defaultButton, QMessageBox::Ok);
}

// File > Exit an instant after the browser handed an item's page over: the window goes once the page
// has been read and the item added, and the item is in the item file.
void TestMainWindow::exitLetsAHandOverBeAdded()
{
    QVERIFY(f.load());
    f.core->state().UserID = QStringLiteral("bob");
    const QString n = QStringLiteral("4512345678");
    const QString page = QStringLiteral("QLAUCDOC-N<title>eBay: Brass Lamp (item ") + n
                         + QStringLiteral(" end time Jan-15-30 18:30:00 PST)</title>\r\nBrass Lamp Item number: ") + n
                         + QStringLiteral("\r\nCurrent bid: US $12.50\r\nEnd time: Jan-15-30 18:30:00 PST\r\n");
    ClipboardIntake &intake = f.core->intake();
    intake.open();
    QCOMPARE(intake.take(page, QStringLiteral("https://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=") + n),
             ClipboardIntake::Outcome::Taken);
    MainWindow &w = *f.window;

    QVERIFY(!w.close());
    QVERIFY(w.isEnding());
    // A hand-over that comes now is not taken: the browser keeps it for the next start.
    QCOMPARE(intake.take(QStringLiteral("QLAUCNUM-N4512345679")), ClipboardIntake::Outcome::Left);
    const auto unloaded = [&w] { return w.isUnloaded(); };
    QVERIFY(QCoro::waitFor(waitUntil(20000, unloaded)));
    QCOMPARE(w.exitStatus(), 0);
    const QStringList lines = opLogLines(f.logPath());
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), QStringLiteral("Program Ended"));
    AppCore next(f.core->paths());
    next.items().Load_Auction_Items();
    QVERIFY(next.items().indexOf(n) > 0);
}

void TestMainWindow::timedBoxesAnswerOnlyTheirOwnCaller()
{
    QVERIFY(f.load());
    // A shutdown warning counting down and a mail warning, both up at once.
    std::unique_ptr<TimedMessage> shutdown =
        f.window->DisplayMsg(QStringLiteral("Warning! Windows Will Shutdown In:"), true, 2, 12, true);
    std::unique_ptr<TimedMessage> mail = f.window->DisplayMsg(QStringLiteral("Sending results"), true, 0, 10, true);
    auto *mailBox = dynamic_cast<TimedMessageBox *>(mail.get());
    auto *shutdownBox = dynamic_cast<TimedMessageBox *>(shutdown.get());
    QVERIFY(mailBox && shutdownBox);
    QCOMPARE(shutdownBox->windowTitle(), QStringLiteral("Quillon II"));
    QVERIFY(shutdownBox->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    mailBox->cmdCancel()->click();
    QVERIFY(mail->MsgBoxCancel());
    QVERIFY(!shutdown->answered());

    // The count-down runs out: OK for the shutdown only.
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return shutdown->MsgBoxOK(); })));
    QCOMPARE(shutdownBox->labNum()->text(), QStringLiteral("0"));
    QVERIFY(!shutdown->MsgBoxCancel());
    QVERIFY(!mail->MsgBoxOK());

    // A box that asks is ended only by its answer, never by closing it.
    std::unique_ptr<TimedMessage> ask = f.window->DisplayMsg(QStringLiteral("Sure?"), true, 0, 10, true);
    auto *askBox = dynamic_cast<TimedMessageBox *>(ask.get());
    QVERIFY(!askBox->close());
    QVERIFY(askBox->isVisible());
    QVERIFY(!ask->answered());
    ask.reset();
    QVERIFY(!shutdown->MsgBoxCancel());
}

void TestMainWindow::toolbarRefreshButtonsAndBusyGuard()
{
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    AppState &state = f.core->state();
    QAction *updateAll = w.toolbar()->button(QStringLiteral("UpdateAll"));

    // With no items nothing is asked for.
    updateAll->trigger();
    QVERIFY(!state.UpdateRequested && !state.ManualUpdate);

    f.core->items().append(item("666666666", QString()));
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

    // Numbers handed over during a snipe wait for their adds, the last of them in the box: a number typed
    // then takes its turn after them; the box's own is not asked for twice.
    state.AddRequested = false;
    const QStringList waiting{QStringLiteral("4500000001"), QStringLiteral("4500000002")};
    state.AddQueue = waiting;
    w.setItemNumBox(waiting.last());
    w.toolbar()->button(QStringLiteral("Add"))->trigger();
    QCOMPARE(state.AddQueue, waiting);
    w.itemNumBoxWidget()->setText(QStringLiteral(" 4500000003 "));
    w.toolbar()->button(QStringLiteral("Add"))->trigger();
    QCOMPARE(state.AddQueue, waiting + QStringList{QStringLiteral("4500000003")});
    QVERIFY(state.AddRequested);
    state.AddQueue.clear();
    state.AddRequested = false;
}

void TestMainWindow::bidSetupOnlyFromTitleOrBidColumn()
{
    f.core->items().append(item("777777777", QString()));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    QAction *bidSetup = f.window->toolbar()->button(QStringLiteral("BidSetup"));
    // Opens the bid dialog from the button, notes what it shows and closes it again; returns how many opened.
    const auto press = [&] {
        int opened = 0;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            if (auto *form = qobject_cast<BidForm *>(QApplication::activeModalWidget())) {
                ++opened;
                QVERIFY(f.core->state().BidFormOpen);
                // The tick writes the remaining time into the open dialog.
                f.window->DisplayTime_Timer();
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
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), QStringLiteral("No User! Can't Setup Bid..."));

    f.core->state().UserID = QStringLiteral("bob");
    ItemGridData &grid = f.core->grid();
    for (const auto &[col, opens] : {std::pair{ItemGridData::TitleColumn, true}, std::pair{ItemGridData::TimeColumn, false},
                                     std::pair{ItemGridData::MyBidColumn, true}}) {
        grid.setCurrentCell(1, col);
        grid.Get_GridSelection();
        QCOMPARE(press(), opens ? 1 : 0);
        QVERIFY(!f.core->state().BidFormOpen);
        QVERIFY(!f.window->bidForm());
    }
}

// Bid Setup's "Send Email Notification" goes by the mail account as the settings hold it when the dialog
// opens: completed after the start it can be ticked, with any of its six values gone it is greyed.
void TestMainWindow::bidSetupMailBoxFollowsTheAccount_data()
{
    QTest::addColumn<QString>("emptied"); // the Remote key emptied while the program runs
    for (const char *key : {"ActName", "ActPass", "ActPOP3Server", "ActPOP3Port", "ActSMTPServer", "ActSMTPPort"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestMainWindow::bidSetupMailBoxFollowsTheAccount()
{
    QFETCH(QString, emptied);
    f.core->items().append(item("777777777", QString()));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    f.core->state().UserID = QStringLiteral("bob");
    ItemGridData &grid = f.core->grid();
    grid.setCurrentCell(1, ItemGridData::TitleColumn);
    grid.Get_GridSelection();
    // Incomplete at the start, completed while the program runs.
    QCOMPARE(bidSetupMailBoxEnabled(*f.window), std::optional<bool>(false));
    namespace R = Keys::Remote;
    R::ActName.set(f.settings(), QStringLiteral("me@example.org"));
    QVERIFY(PasswordStore(f.core->paths(), &f.settings()).store(R::ActPass, QStringLiteral("mail pw")));
    R::ActPOP3Server.set(f.settings(), QStringLiteral("pop.example.org"));
    R::ActPOP3Port.set(f.settings(), QStringLiteral("110"));
    R::ActSMTPServer.set(f.settings(), QStringLiteral("smtp.example.org"));
    R::ActSMTPPort.set(f.settings(), QStringLiteral("25"));
    QCOMPARE(bidSetupMailBoxEnabled(*f.window), std::optional<bool>(true));
    f.settings().setValue(QStringLiteral("Remote"), emptied, QString());
    QCOMPARE(bidSetupMailBoxEnabled(*f.window), std::optional<bool>(false));
}

void TestMainWindow::anotherStartShowsTheWindow()
{
    QVERIFY(f.load());
    f.window->showMinimized();
    QVERIFY(QCoro::waitFor(waitUntil(2000, [&] { return f.window->isMinimized(); })));
    f.window->showFromOtherStart();
    QVERIFY(QCoro::waitFor(waitUntil(2000, [&] { return !f.window->isMinimized(); })));
    QVERIFY(f.window->isVisible());
}

// With no notification area to bring the window back from, "Show in Taskbar" cleared takes the taskbar
// button away neither at the load nor at once.
void TestMainWindow::taskbarButtonKeptWithoutANotificationArea()
{
    Keys::Options::Taskbar.set(f.settings(), false);
    QVERIFY(f.load());
    QVERIFY(!f.window->tray()->isAdded());
    QCOMPARE(f.window->windowType(), Qt::Window);
    f.window->showTaskbarButton(false);
    QCOMPARE(f.window->windowType(), Qt::Window);
    QVERIFY(f.window->isVisible());
}

// A second start while the login dialog waits: its request is served inside the dialog, before the
// load; nothing shows until the load is done, and then the window comes up normal (here it would
// start minimised).
void TestMainWindow::anotherStartDuringTheLoginWaitsForTheLoad()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("amy"));
    f.settings().setValue(QStringLiteral("LogIn"), QStringLiteral("amy"), QStringLiteral("1"));
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("WindowState"), QStringLiteral("1"));
    QTemporaryDir runtime;
    const Paths &paths = f.core->paths();
    SingleInstance first(SingleInstance::lockFile(paths), runtime.path(), SingleInstance::instanceName(paths));
    QVERIFY(first.acquire() == SingleInstance::Start::First);
    f.window = std::make_unique<MainWindow>(*f.core);
    connect(&first, &SingleInstance::showRequested, f.window.get(), &MainWindow::showFromOtherStart);
    bool asked = false;
    bool shownInTheDialog = true;
    f.window->hooks().loginDialog = [&] {
        SingleInstance second(SingleInstance::lockFile(paths), runtime.path(), SingleInstance::instanceName(paths));
        asked = QCoro::waitFor(second.askFirstToShow(5000));
        QCoro::waitFor(pauseMs(50));
        shownInTheDialog = f.window->isVisible();
        return true;
    };
    QVERIFY(f.window->Form_Load());
    f.window->displayTime().stop();
    f.core->scheduler().stop();
    QVERIFY(asked);
    QVERIFY(!shownInTheDialog);
    QVERIFY(QCoro::waitFor(waitUntil(2000, [&] { return f.window->isVisible() && !f.window->isMinimized(); })));
}

namespace {
// A loaded window with one item whose high bidder is carol.
void loadWithCarolLeading(WindowFixture &f)
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("bob"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    AuctionItem r = item("111111111", "General");
    r.HighBidder = QStringLiteral("carol");
    f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
}
} // namespace

// The high-bidder label opens the bidder's feedback page; a double click on the item-number box
// empties it.
void TestMainWindow::highBidderLabelAndNumberBox()
{
    loadWithCarolLeading(f);
    MainWindow &w = *f.window;
    QTest::mouseClick(w.highBidderLab(), Qt::LeftButton);
    QVERIFY(w.browserWindow());
    QCOMPARE(w.browserWindow()->requestedUrl(),
             QStringLiteral("https://feedback.ebay.com/ws1/eBayISAPI.dll?ViewFeedback&userid=carol"));

    QCOMPARE(w.itemNumBoxWidget()->text(), QStringLiteral("111111111"));
    QTest::mouseDClick(w.itemNumBoxWidget(), Qt::LeftButton);
    QCOMPARE(w.itemNumBoxWidget()->text(), QString());
}

// The item number box takes the grid's background, the user's own colour; on a dark desktop theme its
// text must not stay the theme's white on that (white by default) background.
void TestMainWindow::userColoursReadOnADarkTheme()
{
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    loadWithCarolLeading(f);
    const QPalette box = f.window->itemNumBoxWidget()->palette();
    QApplication::setPalette(before);
    const QColor base = box.color(QPalette::Base);
    const QColor text = box.color(QPalette::Text);
    const auto luma = [](const QColor &c) { return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000; };
    QVERIFY2(qAbs(luma(base) - luma(text)) > 120, qPrintable(base.name() + QLatin1Char(' ') + text.name()));
}

// Every page opens a browser window of its own, in front; the one before stays open, and the newest
// is the one the group add reads. "Browser Full Screen" sizes the windows opened after it to the work area.
void TestMainWindow::pagesOpenInNewBrowserWindows()
{
    loadWithCarolLeading(f);
    MainWindow &w = *f.window;
    w.toolbar()->button(QStringLiteral("ViewItem"))->trigger();
    QPointer<BrowserWindow> first = w.browserWindow();
    QVERIFY(first);
    QCOMPARE(first->requestedUrl(), QStringLiteral("http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=111111111"));
    QVERIFY(first->isVisible());
    QVERIFY(!first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect workArea = w.screen()->availableGeometry();
    QVERIFY(first->frameGeometry() != workArea);

    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("IEFull"), QStringLiteral("1"));
    f.core->gridInteraction().HighBidderLab_Click();
    BrowserWindow *second = w.browserWindow();
    QVERIFY(second && second != first.data());
    QCOMPARE(second->requestedUrl(),
             QStringLiteral("https://feedback.ebay.com/ws1/eBayISAPI.dll?ViewFeedback&userid=carol"));
    // Sized with its frame once the frame is known, a moment after the window is shown.
    const auto covers = [&] { return second->frameGeometry() == workArea; };
    QCoro::waitFor(waitUntil(10000, covers));
    QCOMPARE(second->frameGeometry(), workArea);
    QVERIFY(first && first->isVisible());
    QVERIFY(first->frameGeometry() != workArea);

    // A window the user closes goes; the program's end closes the rest.
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w.browserWindow());
    QVERIFY(first);
    f.window.reset();
    QVERIFY(!first);
}

// The bid dialog's remaining time is that of its own item, whatever row the grid has selected while
// it is open (a re-sort moves other items under the selection).
void TestMainWindow::bidDialogTimeIsItsOwnItems()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("bob"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    AuctionItem soon = item("111111111", "General");
    soon.EndTime = endText(20 * 60);
    AuctionItem later = item("222222222", "General");
    later.EndTime = endText(5 * 3600);
    f.core->items().append(soon);
    f.core->items().append(later);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    ItemGridData &grid = f.core->grid();
    const int own = f.core->items().indexOf(QStringLiteral("111111111"));
    const int other = f.core->items().indexOf(QStringLiteral("222222222"));
    const QString ownTime = f.core->remainingText().Get_Remaining_Time(own);
    QVERIFY(ownTime != f.core->remainingText().Get_Remaining_Time(other));
    grid.setCurrentCell(grid.rowOf(own), ItemGridData::TitleColumn);
    grid.Get_GridSelection();
    grid.SelectedRow = grid.rowOf(own);

    QString shown;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        if (auto *form = qobject_cast<BidForm *>(QApplication::activeModalWidget())) {
            grid.SelectedRow = grid.rowOf(other);
            f.window->DisplayTime_Timer();
            shown = form->findChild<QLabel *>(QStringLiteral("TimeRemainLab"))->text();
            form->close();
        }
    });
    poll.start();
    f.window->toolbar()->button(QStringLiteral("BidSetup"))->trigger();
    poll.stop();
    QCOMPARE(shown, QStringLiteral("Time Remaining: ") + ownTime);
}

// Files the run can't write (here a folder stands where the operation log, the item history and the
// settings should be) are said once at start, in the status line, the log and a message; the run goes
// on and they stay as they are.
void TestMainWindow::unwritableFilesAreSaidAtStart()
{
    const Paths &p = f.core->paths();
    const QStringList blocked{p.data(QStringLiteral("OperationLog.txt")), p.data(QStringLiteral("ItemHistory.txt")),
                              p.settingsFile};
    for (const QString &path : blocked)
        QVERIFY(QDir().mkpath(path));
    BoxAnswerer ok;
    ok.arm(QMessageBox::Ok);
    QVERIFY(f.load());
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), QStringLiteral("Error! Some Files Can't Be Written..."));
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return ok.seen == 1; })));
    QVERIFY2(ok.text.contains(blocked[0] + QStringLiteral(" (the operation log)")), qPrintable(ok.text));
    QVERIFY(ok.text.contains(blocked[1] + QStringLiteral(" (the item history)")));
    QVERIFY(ok.text.contains(blocked[2] + QStringLiteral(" (the settings)")));
    QVERIFY(!ok.text.contains(QStringLiteral("(the item list)")));
    for (const QString &path : blocked)
        QVERIFY(QFileInfo(path).isDir());
    QVERIFY(f.window->isVisible());
    QTest::qWait(50);
    QCOMPARE(ok.seen, 1);
}

// What saves interrupted in an earlier run left beside the program's files is removed at start, and
// logged; nothing else is touched.
void TestMainWindow::interruptedSavesClearedAtStart()
{
    const Paths &p = f.core->paths();
    QVERIFY(QDir().mkpath(p.data(QStringLiteral("Saved Items"))));
    QVERIFY(QDir().mkpath(p.system(QStringLiteral("QLIIAucItems"))));
    const QStringList left{p.data(QStringLiteral("Auction Items.dat.AbCdEf")),
                           p.data(QStringLiteral("OperationLog.txt.QwErTy")),
                           p.settingsFile + QStringLiteral(".XyZabc"),
                           p.settingsFile + QStringLiteral(".lastgood.QwErTz"),
                           p.system(QStringLiteral("ql2upsc.dat.MnBvCx")),
                           p.system(QStringLiteral("QLIIAucItems/_Auction Items Backup.dat.ZxCvBn")),
                           p.data(QStringLiteral("Saved Items/4512345678BR.html.PoIuYt")),
                           p.data(QStringLiteral("Auction Items.dat.damaged-20240301-101500.LkJhGf")),
                           p.data(QStringLiteral("POPList.txt.RtYuIo")),
                           p.data(QStringLiteral("POPList.txt.damaged-20240301-101500.AsDfGh"))};
    const QStringList others{p.data(QStringLiteral("notes.txt.backup")),
                             p.data(QStringLiteral("Auction Items.dat.damaged-20240301-101500")),
                             p.data(QStringLiteral("POPList.txt.damaged-20240301-101500")),
                             p.data(QStringLiteral("Saved Items/4512345678.html")),
                             p.data(QStringLiteral("other.dat.AbCdEf")),
                             p.data(QStringLiteral("Auction Items.dat.AbC1Ef"))};
    for (const QString &path : left + others) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
        file.write("x");
    }
    QVERIFY(f.load());
    const QStringList log = opLogLines(f.logPath());
    for (const QString &path : left) {
        QVERIFY2(!QFile::exists(path), qPrintable(path));
        QVERIFY(log.contains(QStringLiteral("Left From an Interrupted Save, Removed - ") + path));
    }
    for (const QString &path : others)
        QVERIFY2(QFile::exists(path), qPrintable(path));
}

// A seen list of remote control that can't be read, found when the load reads it: the log has it, with
// where the list was copied.
void TestMainWindow::damagedSeenListReportedInTheLog()
{
    namespace R = Keys::Remote;
    IniFile &s = f.settings();
    R::ActName.set(s, QStringLiteral("quillon@home.test"));
    PasswordStore(f.core->paths(), &s).store(R::ActPass, QStringLiteral("mail-pw"));
    R::ActPOP3Server.set(s, QStringLiteral("127.0.0.1"));
    R::ActPOP3Port.set(s, QStringLiteral("110"));
    R::ActSMTPServer.set(s, QStringLiteral("127.0.0.1"));
    R::ActSMTPPort.set(s, QStringLiteral("25"));
    R::EnableRem.set(s, true);
    const QString seen = f.core->paths().data(QStringLiteral("POPList.txt"));
    QFile file(seen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a seen list");
    file.close();

    QVERIFY(f.load());
    const QString reported = QStringLiteral("Remote Access Seen List Damaged - ") + seen + QStringLiteral(" - Copy: ")
                             + seen + QStringLiteral(".damaged-");
    // The list is read aside: the report comes once the reading ends.
    const auto logged = [&] {
        const QStringList log = opLogLines(f.logPath());
        return std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(reported); });
    };
    QVERIFY2(QCoro::waitFor(waitUntil(10000, logged)), qPrintable(opLogLines(f.logPath()).join(QLatin1Char('\n'))));
}

QUILLON_WEBENGINE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
