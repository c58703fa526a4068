#include "shell/ui/MainWindowFixture.h"

#include "common/AppState.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "feedback/ui/FeedbackWindow.h"
#include "itemlist/ItemGridData.h"
#include "shell/ui/BrowserWindow.h"
#include "shell/ui/StatusLine.h"
#include "support/WebEngineTestMain.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>

#include <functional>

using namespace fixture;

// The main window's Feedback menu: its page entries (and the "Seller:" label), and "Leave Feedback",
// which opens the feedback window when nothing is busy and passes it the feedback status texts.
class TestMainFeedback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void pageEntriesOpenTheMembersPages();
    void leaveFeedbackOpensTheWindowWhenFree();
    void promptsOpenOverTheFeedbackWindow();

private:
    WindowFixture f;
    void loadOneItem();
    QAction *entry(const char *name) { return f.window->feedbackMenu()->findChild<QAction *>(QLatin1String(name)); }
};

void TestMainFeedback::loadOneItem()
{
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("bob"));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    AuctionItem r = item("111111111", "General");
    r.HighBidder = QStringLiteral("carol");
    r.Seller = QStringLiteral("lamp seller ( 1 234 ) 99.5% Positive");
    f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
}

void TestMainFeedback::pageEntriesOpenTheMembersPages()
{
    loadOneItem();
    MainWindow &w = *f.window;
    QVERIFY(f.core->grid().SelectedRow >= 1);
    QStringList opened;
    const auto open = [&](const std::function<void()> &how) {
        how();
        QVERIFY(w.browserWindow());
        opened.append(w.browserWindow()->requestedUrl());
    };
    open([&] { entry("MnuTitleHiBiddersFB")->trigger(); });
    open([&] { entry("MnuTitleSellersFB")->trigger(); });
    open([&] { QTest::mouseClick(w.sellerLab(), Qt::LeftButton); });
    open([&] { entry("MnuTitleMyFeedback")->trigger(); });
    const QString fb = QStringLiteral("https://feedback.ebay.com/ws1/eBayISAPI.dll?ViewFeedback&userid=");
    QCOMPARE(opened, (QStringList{"https://cgi2.ebay.com/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=carol",
                                        fb + "lamp+seller", fb + "lamp+seller", fb + "bob"}));
}

void TestMainFeedback::leaveFeedbackOpensTheWindowWhenFree()
{
    loadOneItem();
    MainWindow &w = *f.window;
    AppState &state = f.core->state();

    state.UpdatingItems = true;
    entry("MnuTitleGetTransactions")->trigger();
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Busy, Download In Progress...."));
    QVERIFY(!w.feedbackWindow());
    state.UpdatingItems = false;

    // Open: the window shows the feedback status texts the program's parts give; then it is closed.
    QString seenTitle, seenStatus;
    QTimer::singleShot(50, &w, [&] {
        FeedbackWindow *open = w.feedbackWindow();
        if (!open)
            return;
        seenTitle = open->windowTitle();
        state.notices.setFeedbackStatus(QStringLiteral("eBay Sign In Initiated...."));
        seenStatus = open->statusLabel()->text();
        open->exitButton()->click();
    });
    entry("MnuTitleGetTransactions")->trigger();
    QCOMPARE(seenTitle, QStringLiteral("Quillon II Feedback For bob"));
    QCOMPARE(seenStatus, QStringLiteral("eBay Sign In Initiated...."));
    QVERIFY(!w.feedbackWindow());
}

void TestMainFeedback::promptsOpenOverTheFeedbackWindow()
{
    loadOneItem();
    MainWindow &w = *f.window;
    QVERIFY(w.isVisible());
    // The feedback window's own prompts, answered in turn: each step acts on the window in front once
    // it is the one the step expects. Each prompt is noted with whether the feedback window owns it.
    QStringList prompts;
    const auto owned = [&w](QWidget *prompt) {
        return prompt->parentWidget() && prompt->parentWidget() == w.feedbackWindow() ? QStringLiteral(" (owned)")
                                                                                      : QStringLiteral(" (not owned)");
    };
    using Step = std::function<bool(QWidget *)>;
    const auto onWindow = [](const char *button) -> Step {
        return [button](QWidget *front) {
            auto *window = qobject_cast<FeedbackWindow *>(front);
            if (!window)
                return false;
            window->findChild<QPushButton *>(QLatin1String(button))->click();
            return true;
        };
    };
    const auto input = [&](const QString &text) -> Step {
        return [&, text](QWidget *front) {
            auto *box = qobject_cast<QInputDialog *>(front);
            if (!box)
                return false;
            prompts.append(box->windowTitle() + owned(box));
            box->setTextValue(text);
            box->accept();
            return true;
        };
    };
    const auto answer = [&](QMessageBox::StandardButton button) -> Step {
        return [&, button](QWidget *front) {
            auto *box = qobject_cast<QMessageBox *>(front);
            if (!box)
                return false;
            prompts.append(box->text() + owned(box));
            box->button(button)->click();
            return true;
        };
    };
    QList<Step> steps{onWindow("AddFBCom"), input(QString(81, QLatin1Char('x'))), answer(QMessageBox::Ok),
                      input(QStringLiteral("Fast payment")), onWindow("DelFBCom"), answer(QMessageBox::No)};
    // Each look is a timer of its own, set before the step runs: a step's click may open a box whose
    // loop runs inside it, and a timer doesn't fire again while its own call is still running.
    bool over = false;
    int looks = 0;
    std::function<void()> look = [&] {
        QTimer::singleShot(20, &w, [&] {
            if (over)
                return;
            look();
            QWidget *front = QApplication::activeModalWidget();
            if (!front)
                return;
            // A step that never finds its window: whatever is in front is closed, down to the feedback window.
            if (++looks > 1500) {
                front->close();
                return;
            }
            if (steps.isEmpty()) {
                if (auto *window = qobject_cast<FeedbackWindow *>(front))
                    window->exitButton()->click();
                return;
            }
            const Step step = steps.first();
            steps.removeFirst();
            if (!step(front))
                steps.prepend(step);
        });
    };
    look();
    entry("MnuTitleGetTransactions")->trigger();
    over = true;
    QVERIFY(steps.isEmpty());
    QCOMPARE(prompts, (QStringList{"Add comment (owned)", "Comments are limited to 80 characters! (owned)",
                                   "Add comment (owned)", "Remove this Comment? (owned)"}));
}

QUILLON_WEBENGINE_TEST_MAIN(TestMainFeedback)
#include "tst_mainfeedback.moc"
