/*
 * Tests RemainingTimeText. The static format(secs, finalFlag, dayWord) turns seconds left into
 * grid text, and displayKey gives a key that must change exactly when that text changes.
 * Get_Remaining_Time is also checked on a Window fixture whose clock is set, reading an item's
 * EndTime and FinalFlag. initTestCase switches to UTC and English first, so the times and texts do
 * not depend on the machine.
 */
#include "itemlist/GridFixture.h"

#include <QTest>

using namespace fixture;

class TestRemainingTimeText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }

    void format_data()
    {
        QTest::addColumn<qint64>("secs");
        QTest::addColumn<QString>("finalFlag");
        QTest::addColumn<QString>("dayWord");
        QTest::addColumn<QString>("text");
        // The worked examples.
        QTest::newRow("1 day 1 hour 1 min 1 s") << qint64(90061) << "" << "Days" << " 1 Day  1 Hour";
        QTest::newRow("2 days 3 hours, Tage") << qint64(183600) << "" << "Tage" << " 2 Tage  3 Hours";
        QTest::newRow("1 hour 1 min") << qint64(3660) << "" << "Days" << " 1 Hour  1 Min";
        QTest::newRow("2 min 30 s") << qint64(150) << "" << "Days" << " 2 Mins  30 Secs";
        QTest::newRow("9 s") << qint64(9) << "" << "Days" << " 9 Secs";
        // Zero or negative seconds read "Closed". They read "Final Closing" only when the final
        // flag is "1"; an empty flag or "0" gives "Closed".
        QTest::newRow("0 s") << qint64(0) << "" << "Days" << "Closed";
        QTest::newRow("past the end") << qint64(-3) << "" << "Days" << "Closed";
        QTest::newRow("long past, final") << qint64(-200000) << "1" << "Days" << "Final Closing";
        QTest::newRow("at the end, final") << qint64(0) << "1" << "Days" << "Final Closing";
        QTest::newRow("final flag 0") << qint64(-1) << "0" << "Days" << "Closed";
        // Edges of the table.
        QTest::newRow("exactly one day") << qint64(86400) << "" << "Days" << " 1 Day ";
        QTest::newRow("one day 59 min") << qint64(86400 + 59 * 60) << "" << "Days" << " 1 Day ";
        QTest::newRow("two days") << qint64(2 * 86400) << "" << "Days" << " 2 Days ";
        QTest::newRow("3 days 2 hours") << qint64(3 * 86400 + 7200 + 61) << "" << "Days" << " 3 Days  2 Hours";
        // Only the word "Days" turns singular, and only for exactly one day. Other words, "Day"
        // included, stand as given.
        QTest::newRow("day word Day for several days") << qint64(2 * 86400 + 3600) << "" << "Day" << " 2 Day  1 Hour";
        QTest::newRow("other day word, one day") << qint64(86400) << "" << "Jours" << " 1 Jours ";
        QTest::newRow("1 hour") << qint64(3600) << "" << "Days" << " 1 Hour";
        QTest::newRow("1 hour 2 min") << qint64(3720 + 59) << "" << "Days" << " 1 Hour  2 Mins";
        QTest::newRow("2 hours") << qint64(7200 + 59) << "" << "Days" << " 2 Hours";
        QTest::newRow("2 hours 1 min") << qint64(7260) << "" << "Days" << " 2 Hours  1 Min";
        QTest::newRow("23 hours 59 min") << qint64(86399) << "" << "Days" << " 23 Hours  59 Mins";
        // Below an hour the text shows minutes. Seconds are added only below 180 s: 150 gives " 2
        // Mins  30 Secs", while 180 gives " 3 Mins".
        QTest::newRow("59 min 59 s") << qint64(3599) << "" << "Days" << " 59 Mins";
        QTest::newRow("3 min") << qint64(180) << "" << "Days" << " 3 Mins";
        QTest::newRow("2 min 0 s") << qint64(120) << "" << "Days" << " 2 Mins  0 Secs";
        QTest::newRow("1 min 0 s") << qint64(60) << "" << "Days" << " 1 Min  0 Secs";
        QTest::newRow("1 min 59 s") << qint64(119) << "" << "Days" << " 1 Min  59 Secs";
        // "Secs" stays plural even for one second, unlike Hour and Min.
        QTest::newRow("1 s") << qint64(1) << "" << "Days" << " 1 Secs";
    }
    void format()
    {
        QFETCH(qint64, secs);
        QFETCH(QString, finalFlag);
        QFETCH(QString, dayWord);
        QFETCH(QString, text);
        QCOMPARE(RemainingTimeText::format(secs, finalFlag, dayWord), text);
    }

    void unknownEndShowsClosed()
    {
        // An unknown end behaves like one already passed, and the final flag still chooses between
        // the two texts.
        QCOMPARE(RemainingTimeText::format(std::nullopt, QString(), QStringLiteral("Days")), QStringLiteral("Closed"));
        QCOMPARE(RemainingTimeText::format(std::nullopt, QStringLiteral("1"), QStringLiteral("Days")),
                 QStringLiteral("Final Closing"));
    }

    // The grid keeps a text until its key changes: two seconds share a key exactly when they share a text.
    void displayKeyFollowsText()
    {
        for (const QString &flag : {QString(), QStringLiteral("1")}) {
            QString before = RemainingTimeText::format(-5, flag, QStringLiteral("Days"));
            qint64 keyBefore = RemainingTimeText::displayKey(-5, flag);
            // The walk covers every second from −4 to three days plus ten, for both flags. It
            // fails at the first second where text and key disagree on whether anything changed.
            for (qint64 s = -4; s <= 3 * 86400 + 10; ++s) {
                const QString text = RemainingTimeText::format(s, flag, QStringLiteral("Days"));
                const qint64 key = RemainingTimeText::displayKey(s, flag);
                if ((text == before) != (key == keyBefore))
                    QFAIL(qPrintable(QStringLiteral("key and text disagree at %1 s").arg(s)));
                before = text;
                keyBefore = key;
            }
        }
    }

    void textOfAnItem_data()
    {
        QTest::addColumn<QString>("endTime");
        QTest::addColumn<qint64>("clockMs");
        QTest::addColumn<QString>("finalFlag");
        QTest::addColumn<QString>("text");
        QTest::newRow("150 s") << endText(150) << kNowMs << "" << " 2 Mins  30 Secs";
        // Seconds count whole-second boundaries: 0.999 s past the second still leaves 150.
        QTest::newRow("150 s, late in the second") << endText(150) << kNowMs + 999 << "" << " 2 Mins  30 Secs";
        QTest::newRow("one second left") << endText(1) << kNowMs + 500 << "" << " 1 Secs";
        QTest::newRow("the end itself") << endText(0) << kNowMs << "" << "Closed";
        QTest::newRow("ended, final read") << endText(-60) << kNowMs << "1" << "Final Closing";
        // An end that cannot be read, or an empty one, falls back to the same texts as an unknown
        // end.
        QTest::newRow("unreadable end") << QStringLiteral("soon") << kNowMs << "" << "Closed";
        QTest::newRow("empty end") << QString() << kNowMs << "1" << "Final Closing";
    }
    void textOfAnItem()
    {
        QFETCH(QString, endTime);
        QFETCH(qint64, clockMs);
        QFETCH(QString, finalFlag);
        QFETCH(QString, text);
        AuctionItem r = item(QStringLiteral("100"), QStringLiteral("General"), 0);
        r.EndTime = endTime;
        r.FinalFlag = finalFlag;
        // The Window holds category General and this single item, so Get_Remaining_Time(1) reads
        // it.
        Window w({{QStringLiteral("General"), QStringLiteral("1")}}, {r});
        w.clock.setMs(clockMs);
        QCOMPARE(w.times->Get_Remaining_Time(1), text);
    }
};

QTEST_GUILESS_MAIN(TestRemainingTimeText)
#include "tst_remainingtimetext.moc"
