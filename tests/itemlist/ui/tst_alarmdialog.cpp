/*
 * Tests AlarmDialog, the window that edits the stored default alarm word under
 * Options/AlarmValues. On opening, the dialog reads that word from an IniFile and fills the
 * minutes field and three check boxes. Exit_Click accepts only minutes from 5 to 60: it stores the
 * word, returns true and hides the dialog. Otherwise it emits invalidTime with a message, stores
 * nothing and stays visible.
 */
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "itemlist/ui/AlarmDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The window of the default alarm word.
class TestAlarmDialog : public QObject
{
    Q_OBJECT
private slots:
    void opensWithTheStoredWord_data();
    void opensWithTheStoredWord();
    void exitStoresValidMinutes_data();
    void exitStoresValidMinutes();
};

void TestAlarmDialog::opensWithTheStoredWord_data()
{
    QTest::addColumn<QString>("stored"); // "" none
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("highBid");
    QTest::addColumn<bool>("bidCount");
    // With no word stored, or one that is not a number, the dialog opens with 5 minutes and every
    // box unchecked.
    QTest::newRow("nothing stored") << "" << "5" << false << false << false;
    QTest::newRow("10 minutes, count and end") << "2565" << "10" << true << false << true;
    QTest::newRow("not a number") << "abc" << "5" << false << false << false;
}

void TestAlarmDialog::opensWithTheStoredWord()
{
    QFETCH(QString, stored);
    QFETCH(QString, minutes);
    QFETCH(bool, on);
    QFETCH(bool, highBid);
    QFETCH(bool, bidCount);
    QTemporaryDir dir;
    IniFile settings(dir.filePath(QStringLiteral("s.ini")));
    if (!stored.isEmpty())
        settings.setValue(QStringLiteral("Options"), QStringLiteral("AlarmValues"), stored);
    AlarmDialog dialog(settings);
    QCOMPARE(dialog.txtTime()->text(), minutes);
    QCOMPARE(dialog.chkAlarmOn()->isChecked(), on);
    QCOMPARE(dialog.chkHighBidAmt()->isChecked(), highBid);
    QCOMPARE(dialog.chkBidCnt()->isChecked(), bidCount);
}

void TestAlarmDialog::exitStoresValidMinutes_data()
{
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("stored"); // "" refused
    // 4 and 61 are refused, which sets the accepted range at 5 to 60 inclusive.
    QTest::newRow("4") << "4" << "";
    QTest::newRow("61") << "61" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("5") << "5" << "1285";
    QTest::newRow("60") << "60" << "15365";
    QTest::newRow("10") << "10" << "2565";
    // 10.5 stores the same word as 10, so the minutes are rounded before storing.
    QTest::newRow("half rounds to even") << "10.5" << "2565";
}

void TestAlarmDialog::exitStoresValidMinutes()
{
    QFETCH(QString, minutes);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    IniFile settings(dir.filePath(QStringLiteral("s.ini")));
    AlarmDialog dialog(settings);
    // The spy records each refusal, so the test can check both how many there were and the message
    // sent.
    QSignalSpy refused(&dialog, &AlarmDialog::invalidTime);
    dialog.show();
    dialog.txtTime()->setText(minutes);
    dialog.chkAlarmOn()->setChecked(true);
    dialog.chkBidCnt()->setChecked(true);

    // Each row checks the return, the stored word, the refusal signal and the visibility together,
    // because an accepted exit changes all four.
    QCOMPARE(dialog.Exit_Click(), !stored.isEmpty());
    QCOMPARE(settings.value(QStringLiteral("Options"), QStringLiteral("AlarmValues")), stored);
    QCOMPARE(refused.count(), stored.isEmpty() ? 1 : 0);
    if (stored.isEmpty())
        QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("Invalid Alarm Time! Enter 5-60 Minutes"));
    QCOMPARE(dialog.isVisible(), stored.isEmpty());
}

QTEST_MAIN(TestAlarmDialog)
#include "tst_alarmdialog.moc"
