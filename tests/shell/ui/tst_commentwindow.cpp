/*
 * Tests for the item comment window, run on the window fixture. Each test starts from a fresh
 * window over a list of two saved items: 100000001 with the comment "blue one" and 100000002 with
 * none. The tests open the window with Add_Comment, press its buttons or keys, flush saves and
 * then read the item back from disk with storedItem. The clipboard test also runs a ClipboardWatch
 * that is handed the window, and ticks it by hand.
 */
#include "shell/ui/MainWindowFixture.h"

#include "common/SettingKeys.h"
#include "core/ItemList.h"
#include "shell/ClipboardIntake.h"
#include "shell/ui/ClipboardWatch.h"
#include "shell/ui/CommentWindow.h"
#include "support/StoredItem.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

using namespace fixture;

// The item comment window and the clipboard capture while it is open.
class TestCommentWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init();
    // The fixture is reset after every test, and init builds a new CommentWindow over the new
    // core.
    void cleanup() { f.cleanup(); }
    void opensForTheItemInTheBox_data();
    void opensForTheItemInTheBox();
    void copiedTextIsAppendedWhileOpen();
    void buttons_data();
    void buttons();
    void enterStoresOnlyANote();
    void storeFindsTheItemByNumber();
    void openWindowKeepsItsItem();
    void placePulledOntoTheScreen();

private:
    WindowFixture f;
    // Held by pointer so that init can replace it for each test; the window needs the core, which
    // exists only after f.init().
    std::unique_ptr<CommentWindow> comment;
    QClipboard *clipboard() const { return QGuiApplication::clipboard(); }
};

void TestCommentWindow::init()
{
    QVERIFY(f.init());
    // The first item carries a comment so the opening test can check that stored text is shown and
    // the Exit row can check that it is kept.
    AuctionItem a = item(QStringLiteral("100000001"), QStringLiteral("General"));
    a.UserComment = QStringLiteral("blue one");
    f.core->items().append(a);
    f.core->items().append(item(QStringLiteral("100000002"), QStringLiteral("General")));
    f.core->items().Save_Auction_Items(false);
    comment = std::make_unique<CommentWindow>(*f.core);
}

void TestCommentWindow::opensForTheItemInTheBox_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("storeEnabled");
    QTest::newRow("with a comment") << "100000001" << "Quillon II Item Comment - 100000001" << "Title 100000001"
                                    << "blue one" << true;
    QTest::newRow("empty comment") << "100000002" << "Quillon II Item Comment - 100000002" << "Title 100000002"
                                   << "" << true;
    // A number that is not in the list gives the generic caption and "None Selected", and turns
    // Add and Delete off, so nothing can be stored against it.
    QTest::newRow("not listed") << "100000009" << "Quillon II - Item Comment" << "None Selected" << "" << false;
}

void TestCommentWindow::opensForTheItemInTheBox()
{
    QFETCH(QString, number);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, storeEnabled);
    f.core->shell().AutoAddOn = true;
    clipboard()->setText(QStringLiteral("copied before"));

    comment->Add_Comment(number);
    QVERIFY(comment->CommentOpen());
    QCOMPARE(comment->windowTitle(), caption);
    QCOMPARE(comment->ItemNameLab()->text(), name);
    QCOMPARE(comment->CommentTxt()->toPlainText(), text);
    QCOMPARE(comment->Cmd(CommentWindow::AddButton)->isEnabled(), storeEnabled);
    QCOMPARE(comment->Cmd(CommentWindow::DeleteButton)->isEnabled(), storeEnabled);
    // No stored choice: the box is ticked.
    QVERIFY(comment->AutoComment()->isChecked());
    QVERIFY(!f.core->shell().AutoAddOn);
    QCOMPARE(clipboard()->text(), QString());
}

void TestCommentWindow::copiedTextIsAppendedWhileOpen()
{
    Keys::Options::AutoAdd.set(f.settings(), true);
    f.core->shell().AutoAddOn = true;
    // The watch is given the comment window, so copied text goes into the comment and is not taken
    // as an item number. It is ticked once before the window opens, so the comment can only grow
    // from copies made after that.
    ClipboardWatch watch(f.core->intake(), *clipboard(), comment.get());
    watch.tick();
    comment->Add_Comment(QStringLiteral("100000001"));

    // Copied one after the other, each taken on its own: appended in order, nothing between them; a
    // copied item number is not added meanwhile.
    clipboard()->setText(QStringLiteral(", see 4512345678"));
    watch.tick();
    // Each copy is ticked before the next one, so each is appended exactly once. The second copy's
    // leading space is what separates "4512345678" from "twice".
    clipboard()->setText(QStringLiteral(" twice"));
    watch.tick();
    QCOMPARE(comment->CommentTxt()->toPlainText(), QStringLiteral("blue one, see 4512345678 twice"));
    QCOMPARE(clipboard()->text(), QString());
    QVERIFY(!f.core->state().AddRequested);

    // Closed: copied numbers are added again.
    comment->Cmd_Click(CommentWindow::ExitButton);
    QVERIFY(f.core->shell().AutoAddOn);
    clipboard()->setText(QStringLiteral("4512345678"));
    watch.tick();
    QVERIFY(f.core->state().AddRequested);
    QCOMPARE(comment->CommentTxt()->toPlainText(), QStringLiteral("blue one, see 4512345678 twice"));
}

void TestCommentWindow::buttons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("autoAddSetting");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("status");
    // In every row, AutoAddOn after closing matches the stored setting. Add stores the typed note,
    // Delete stores an empty comment and reports it on the status line, and Exit leaves "blue one"
    // in place with an empty status.
    QTest::newRow("Add") << int(CommentWindow::AddButton) << false << "new note" << "new note";
    QTest::newRow("Delete") << int(CommentWindow::DeleteButton) << true << "" << "Comment Deleted....";
    QTest::newRow("Exit") << int(CommentWindow::ExitButton) << true << "blue one" << "";
}

void TestCommentWindow::buttons()
{
    QFETCH(int, button);
    QFETCH(bool, autoAddSetting);
    QFETCH(QString, stored);
    QFETCH(QString, status);
    Keys::Options::AutoAdd.set(f.settings(), autoAddSetting);
    comment->Add_Comment(QStringLiteral("100000001"));
    comment->CommentTxt()->setPlainText(QStringLiteral("new note"));
    // Moves the window to a known point on its screen, so that closing has a place to write to
    // CommentPosLeft and CommentPosTop.
    comment->move(comment->screen()->geometry().topLeft() + QPoint(30, 40));

    comment->Cmd(button)->click();
    QVERIFY(!comment->isVisible());
    QVERIFY(!comment->CommentOpen());
    // storedItem reads the item file, so saves still pending must be written out before it is
    // checked.
    QVERIFY(f.core->items().flushSaves());
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000001")).UserComment, stored);
    QCOMPARE(f.core->state().notices.status(), status);
    QCOMPARE(f.core->shell().AutoAddOn, autoAddSetting);
    // The place is kept in twips for the next opening.
    QVERIFY(Keys::Options::CommentPosLeft.read(f.settings()).has_value());
    QVERIFY(Keys::Options::CommentPosTop.read(f.settings()).has_value());
}

void TestCommentWindow::enterStoresOnlyANote()
{
    comment->Add_Comment(QStringLiteral("100000002"));
    // With an empty comment, the first Return only adds a line break and the window stays open.
    // The second Return closes the window and stores that "\n".
    QTest::keyClick(comment->CommentTxt(), Qt::Key_Return);
    // Passed on to the text box: a line break, nothing stored.
    QVERIFY(comment->isVisible());
    QCOMPARE(comment->CommentTxt()->toPlainText(), QStringLiteral("\n"));
    QTest::keyClick(comment->CommentTxt(), Qt::Key_Return);
    QVERIFY(!comment->isVisible());
    QVERIFY(f.core->items().flushSaves());
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000002")).UserComment, QStringLiteral("\n"));

    // Enter counts wherever the focus is, the check box included.
    comment->Add_Comment(QStringLiteral("100000002"));
    comment->CommentTxt()->setPlainText(QStringLiteral("boxed"));
    // Return is sent to the check box, not the text box, and it still stores and closes.
    QTest::keyClick(comment->findChild<QCheckBox *>(), Qt::Key_Return);
    QVERIFY(!comment->isVisible());
    QVERIFY(f.core->items().flushSaves());
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000002")).UserComment, QStringLiteral("boxed"));
}

void TestCommentWindow::storeFindsTheItemByNumber()
{
    comment->Add_Comment(QStringLiteral("100000002"));
    comment->CommentTxt()->setPlainText(QStringLiteral("mine"));
    // The list changed while the window was open: the first item went.
    f.core->items().removeAt(1);
    f.core->items().Save_Auction_Items(false);
    comment->Cmd_Click(CommentWindow::AddButton);
    QVERIFY(f.core->items().flushSaves());
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000002")).UserComment, QStringLiteral("mine"));
}

void TestCommentWindow::openWindowKeepsItsItem()
{
    comment->Add_Comment(QStringLiteral("100000001"));
    comment->CommentTxt()->setPlainText(QStringLiteral("for the first"));
    // Comment asked for on another item while the window is open: the window goes on showing the first
    // item, and Add writes there, not on the item asked for later.
    comment->Add_Comment(QStringLiteral("100000002"));
    QCOMPARE(comment->windowTitle(), QStringLiteral("Quillon II Item Comment - 100000001"));
    QCOMPARE(comment->ItemNameLab()->text(), QStringLiteral("Title 100000001"));
    comment->Cmd_Click(CommentWindow::AddButton);
    QVERIFY(f.core->items().flushSaves());
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000001")).UserComment, QStringLiteral("for the first"));
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000002")).UserComment, QString());

    // Closed, the next Comment opens on the item asked for.
    comment->Add_Comment(QStringLiteral("100000002"));
    QCOMPARE(comment->windowTitle(), QStringLiteral("Quillon II Item Comment - 100000002"));
    comment->CommentTxt()->setPlainText(QStringLiteral("for the second"));
    comment->Cmd_Click(CommentWindow::AddButton);
    QVERIFY(f.core->items().flushSaves());
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000002")).UserComment, QStringLiteral("for the second"));
    QCOMPARE(storedItem(f.core->paths(), QStringLiteral("100000001")).UserComment, QStringLiteral("for the first"));
}

void TestCommentWindow::placePulledOntoTheScreen()
{
    const QRect screen = comment->screen()->geometry();
    const double dpi = comment->screen()->logicalDotsPerInchX();
    // Never placed before: centred.
    comment->Add_Comment(QStringLiteral("100000001"));
    // Worked example: on a screen 1920 wide with a window 400 wide, x is 1920 minus 400, halved,
    // which is 760 from the screen's left.
    QCOMPARE(comment->pos(), screen.topLeft() + QPoint((screen.width() - comment->width()) / 2,
                                                       (screen.height() - comment->height()) / 2));
    comment->Cmd_Click(CommentWindow::ExitButton);
    // The left edge is stored as 500 pixels past the screen's right edge, converted to twips at
    // the screen's DPI. The top is stored as negative twips, which places the window above the
    // screen.
    Keys::Options::CommentPosLeft.set(f.settings(), WindowGeometry::toTwips(screen.width() + 500, dpi));
    Keys::Options::CommentPosTop.set(f.settings(), -3000);
    comment->Add_Comment(QStringLiteral("100000001"));
    // Both edges are pulled back in. The top meets the screen's top, and the right edge meets the
    // screen's right edge: on a screen 1920 wide with a window 400 wide, x is 1520.
    QCOMPARE(comment->pos().y(), screen.top());
    QCOMPARE(comment->pos().x(), screen.left() + screen.width() - comment->width());
}

// QTEST_MAIN creates the application that the window and the clipboard need, then runs every slot
// in order, wrapping each test in init and cleanup.
QTEST_MAIN(TestCommentWindow)
#include "tst_commentwindow.moc"
