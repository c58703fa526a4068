// The bid set-up dialog from the keyboard alone: Return enters the bid, Esc leaves, and the lead time
// is typed or stepped with the arrow keys.
#include "engine/BidSetupFixture.h"

#include "engine/ui/BidForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace bidsetup;

namespace {

// Records every message the form would show instead of showing it, and answers no to every yes/no
// question, so no test waits on a dialog and an empty list proves no warning came up.
struct Prompts : BidFormPrompts
{
    QList<BidNotice> messages;
    void message(QWidget *, const BidNotice &notice) override { messages.append(notice); }
    bool askYesNo(QWidget *, const BidNotice &) override { return false; }
};

// Gives each test one form over the fixture's state and items, whose selection holds kFirst only,
// with the prompts above so nothing modal appears.
struct Fixture : Home
{
    Prompts prompts;
    std::unique_ptr<BidForm> form;

    BidForm &open()
    {
        form = std::make_unique<BidForm>(BidForm::Context{state, items, nullptr, nullptr, true, 0x00FFFFFF},
                                         BidSetup::Selection{{kFirst}, kFirst, false});
        form->setPrompts(&prompts);
        form->show();
        form->activateWindow();
        // Waiting for activation lets focus changes and key clicks take effect; if it fails the
        // test only warns and goes on, so later key checks may fail instead.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the dialog was not activated");
        return *form;
    }
    QLineEdit *edit(const char *name) const { return form->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        e->setFocus();
        // Selecting everything first makes the typed text replace what the box held instead of
        // being inserted into it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // The caret before character `pos` of the lead-time box.
    void caretTo(int pos)
    {
        QLineEdit *t = edit("BidTime");
        t->setFocus();
        t->setCursorPosition(pos);
    }
};

} // namespace

class TestBidFormKeys : public QObject
{
    Q_OBJECT
private slots:
    // Each test function and each data row gets a fresh fixture, so a form or its stored values
    // never carry over.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void returnEntersBid_data();
    void returnEntersBid();
    void escapeLeaves();
    void leadTimeTyped_data();
    void leadTimeTyped();
    void leadTimeArrowKeys();

private:
    std::unique_ptr<Fixture> f;
};

void TestBidFormKeys::returnEntersBid_data()
{
    // The box that has the focus when Return is pressed.
    QTest::addColumn<QByteArray>("box");
    QTest::newRow("maximum") << QByteArray("MaxBidAmt");
    QTest::newRow("quantity") << QByteArray("ItemQtyBox");
    QTest::newRow("lead time") << QByteArray("BidTime");
}

void TestBidFormKeys::returnEntersBid()
{
    QFETCH(QByteArray, box);
    BidForm &form = f->open();
    f->typeInto("MaxBidAmt", QStringLiteral("20"));
    f->edit(box.constData())->setFocus();
    QTest::keyClick(f->edit(box.constData()), Qt::Key_Return);

    QVERIFY(f->prompts.messages.isEmpty());
    QVERIFY(form.isHidden());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The typed "20" is stored with two decimals; the untouched lead time keeps its starting 15
    // seconds.
    QCOMPARE(f->stored(kFirst).MyBid, QStringLiteral("20.00"));
    QCOMPARE(f->stored(kFirst).BidSecs, 15);
}

void TestBidFormKeys::escapeLeaves()
{
    // Taken before the form opens, so after Esc the stored item must still equal it, which shows
    // the typed 20 was thrown away.
    const AuctionItem before = f->item(kFirst);
    BidForm &form = f->open();
    f->typeInto("MaxBidAmt", QStringLiteral("20"));
    QTest::keyClick(f->edit("MaxBidAmt"), Qt::Key_Escape);
    QVERIFY(form.isHidden());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(f->stored(kFirst), before);
}

void TestBidFormKeys::leadTimeTyped_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("secs");
    // Digits overwrite in place and step over the colons.
    QTest::newRow("seconds") << 6 << QStringLiteral("42") << QStringLiteral("00:00:42") << 42;
    // Caret 0 and "012005": the digits fill 0,1 then skip the colon, 2,0, skip, 0,5, giving
    // 01:20:05 = 3600 + 20*60 + 5 = 4805.
    QTest::newRow("whole time") << 0 << QStringLiteral("012005") << QStringLiteral("01:20:05") << 4805;
    // Minutes past 59 carry into the hours once the box is left.
    QTest::newRow("carry") << 3 << QStringLiteral("75") << QStringLiteral("01:15:15") << 4515;
}

void TestBidFormKeys::leadTimeTyped()
{
    QFETCH(int, caret);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, secs);
    BidForm &form = f->open();
    f->typeInto("MaxBidAmt", QStringLiteral("20"));
    f->caretTo(caret);
    QTest::keyClicks(f->edit("BidTime"), typed);
    // Read before Return: for the carry row, 75 typed over the minutes of 00:00:15 already counts
    // 75*60 + 15 = 4515 seconds while the box still shows 75.
    QCOMPARE(form.leadSecs(), qint64(secs));
    // Return leaves the box and accepts the form; only then is the text shown in its normalised
    // form and the seconds stored.
    QTest::keyClick(f->edit("BidTime"), Qt::Key_Return);
    QCOMPARE(f->edit("BidTime")->text(), shown);
    QCOMPARE(f->stored(kFirst).BidSecs, secs);
}

void TestBidFormKeys::leadTimeArrowKeys()
{
    BidForm &form = f->open();
    QLineEdit *time = f->edit("BidTime");
    // Position 4 is the second minute digit of the starting "00:00:15".
    f->caretTo(4); // in the minutes
    QTest::keyClick(time, Qt::Key_Up);
    QTest::keyClick(time, Qt::Key_Up);
    QCOMPARE(time->text(), QStringLiteral("00:02:15"));
    // The caret stays in its part, so the next keys step the same part; below 0 wraps to 59.
    QTest::keyClick(time, Qt::Key_Down);
    QTest::keyClick(time, Qt::Key_Down);
    QTest::keyClick(time, Qt::Key_Down);
    QCOMPARE(time->text(), QStringLiteral("00:59:15"));
    QCOMPARE(form.leadSecs(), qint64(59 * 60 + 15));
    // Moved into the hours with the keys.
    QTest::keyClick(time, Qt::Key_Left);
    QTest::keyClick(time, Qt::Key_Left);
    QTest::keyClick(time, Qt::Key_Left);
    QTest::keyClick(time, Qt::Key_Up);
    QCOMPARE(time->text(), QStringLiteral("01:59:15"));
    QCOMPARE(form.leadSecs(), qint64(3600 + 59 * 60 + 15));
}

QTEST_MAIN(TestBidFormKeys)
#include "tst_bidformkeys.moc"
