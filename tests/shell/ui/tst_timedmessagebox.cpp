/*
 * Shows one wrapped message in a TimedMessageBox per data row and checks which parts that layout
 * shows: the count-down label, the OK and Cancel buttons, and the message's font size. After a
 * second it checks that the count has fallen where it is shown and that no box has answered on its
 * own.
 */
#include "shell/ui/MessageBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// The timed message box's three layouts.
class TestTimedMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void timedBoxLayouts_data();
    void timedBoxLayouts();
};

void TestTimedMessageBox::timedBoxLayouts_data()
{
    QTest::addColumn<bool>("buttons");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("countShown");
    QTest::addColumn<bool>("buttonsShown");
    QTest::addColumn<int>("points");
    // Columns: buttons | seconds | fontSize | countShown | buttonsShown | points
    QTest::newRow("count-down") << true << 20 << 12 << true << true << 12;
    QTest::newRow("buttons only") << true << 0 << 10 << false << true << 10;
    // Font sizes of zero or less are expected to come out at 8 points, and negative seconds are
    // expected to hide the buttons even when they are asked for.
    QTest::newRow("text without buttons") << false << 15 << 0 << false << false << 8;
    QTest::newRow("negative seconds") << true << -1 << -3 << false << false << 8;
}

void TestTimedMessageBox::timedBoxLayouts()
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
    // Longer than a second, so a whole-second count-down has ticked at least once, yet well short
    // of the 15- and 20-second rows' time.
    QTest::qWait(1200);
    // Only the count-down layout counts, and none of them answers before its time.
    if (countShown)
        QVERIFY(box.SecsLeft() < seconds);
    QVERIFY(!box.answered());
}

QTEST_MAIN(TestTimedMessageBox)
#include "tst_timedmessagebox.moc"
