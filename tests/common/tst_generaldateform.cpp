// The operation log's date-and-time text made ready as bytes (what the exit's deadline writes after Qt
// has ended) writes every moment exactly as the log's own lines have it, in every locale Qt knows and in
// the system's: Windows-1252 bytes of OpLog::generalDateTime.
#include "common/GeneralDateForm.h"
#include "common/OpLog.h"
#include "common/Win1252.h"

#include <QDateTime>
#include <QTest>

class TestGeneralDateForm : public QObject
{
    Q_OBJECT
private slots:
    void writesAsTheLogDoes();
};

void TestGeneralDateForm::writesAsTheLogDoes()
{
    // Either side of noon and midnight, one-digit and two-digit fields, each day of a week, a month's
    // first and last days, milliseconds with and without trailing zeros.
    const QDateTime moments[] = {
        QDateTime(QDate(2026, 1, 4), QTime(0, 0, 0, 0)),      QDateTime(QDate(2026, 2, 9), QTime(0, 5, 7, 7)),
        QDateTime(QDate(2026, 3, 10), QTime(9, 59, 59, 120)), QDateTime(QDate(2026, 4, 15), QTime(11, 1, 2, 200)),
        QDateTime(QDate(2026, 6, 30), QTime(12, 0, 0, 999)),  QDateTime(QDate(2026, 10, 1), QTime(12, 30, 5, 10)),
        QDateTime(QDate(2026, 11, 20), QTime(13, 4, 9, 1)),   QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 500)),
        QDateTime(QDate(2009, 7, 2), QTime(17, 45, 30, 30)),  QDateTime(QDate(2000, 8, 5), QTime(20, 10, 0, 0)),
    };
    QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    locales.prepend(QLocale::system());
    QVERIFY(locales.size() > 100);
    for (const QLocale &locale : std::as_const(locales)) {
        const GeneralDateForm form = GeneralDateForm::of(locale);
        for (const QDateTime &moment : moments) {
            std::tm at{};
            at.tm_year = moment.date().year() - 1900;
            at.tm_mon = moment.date().month() - 1;
            at.tm_mday = moment.date().day();
            at.tm_wday = moment.date().dayOfWeek() % 7;
            at.tm_hour = moment.time().hour();
            at.tm_min = moment.time().minute();
            at.tm_sec = moment.time().second();
            char out[512];
            const std::size_t length = form.write(at, moment.time().msec(), out, sizeof out);
            const QByteArray expected = Win1252::fromUnicode(OpLog::generalDateTime(moment, locale));
            QVERIFY2(QByteArray(out, qsizetype(length)) == expected,
                     qPrintable(locale.name() + QStringLiteral(": ") + QString::fromLatin1(QByteArray(out, qsizetype(length)))
                                + QStringLiteral(" for ") + QString::fromLatin1(expected)));
        }
    }
    // Room for part of it: what fits, never more.
    const GeneralDateForm form = GeneralDateForm::of(QLocale::c());
    std::tm at{};
    at.tm_year = 126;
    at.tm_mday = 1;
    char out[4] = {'x', 'x', 'x', 'x'};
    QCOMPARE(form.write(at, 0, out, 3), std::size_t(3));
    QCOMPARE(out[3], 'x');
}

QTEST_GUILESS_MAIN(TestGeneralDateForm)
#include "tst_generaldateform.moc"
