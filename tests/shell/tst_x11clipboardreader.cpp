// The X clipboard reader on a real X display (Xvfb), against another program holding the clipboard: one
// that answers, at once or in pieces, one that stalls, and one that never answers.
#include "support/ClipboardOwner.h"
#include "support/Xvfb.h"

#include "shell/X11ClipboardReader.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

using Outcome = X11ClipboardReader::Outcome;

namespace {

// What the owner hands over for "big <n> …": n/5 times "€ab", split anywhere by its pieces.
QString bigText(int bytes)
{
    return QStringLiteral("€ab").repeated(bytes / 5);
}

// Short deadlines, so that the cases that wait them out are quick.
X11ClipboardReader::Limits quickLimits(qsizetype maxBytes)
{
    X11ClipboardReader::Limits limits;
    limits.answerMs = 1500;
    limits.readMs = 8000;
    limits.maxBytes = maxBytes;
    return limits;
}

} // namespace

class TestX11ClipboardReader : public QObject
{
    Q_OBJECT
private slots:
    void readsWhatTheOwnerHandsOver_data();
    void readsWhatTheOwnerHandsOver();
    void aNewerReadOvertakesOneUnderWay();
    void aDroppedReadHandsNothingOver();
};

void TestX11ClipboardReader::readsWhatTheOwnerHandsOver_data()
{
    QTest::addColumn<QString>("copy"); // the owner's command; "" for nobody holding the clipboard
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("text");
    const qsizetype mib = 1024 * 1024;
    QTest::newRow("nobody holds it") << "" << mib << Outcome::NoText << "";
    QTest::newRow("UTF8_STRING") << "text Grüße 4512345678" << mib << Outcome::Read << "Grüße 4512345678";
    QTest::newRow("STRING only") << "string Grüße" << mib << Outcome::Read << "Grüße";
    QTest::newRow("at once, at the cap") << "text 0123456789" << qsizetype(10) << Outcome::Read << "0123456789";
    QTest::newRow("at once, over the cap") << "text 01234567890" << qsizetype(10) << Outcome::TooLarge << "";
    QTest::newRow("in pieces") << "big 300000 300000 0" << mib << Outcome::Read << bigText(300000);
    QTest::newRow("in pieces, at the cap") << "big 300000 300000 0" << qsizetype(300000) << Outcome::Read
                                            << bigText(300000);
    QTest::newRow("in pieces, said to be over the cap") << "big 3000000 3000000 0" << mib << Outcome::TooLarge << "";
    QTest::newRow("in pieces, over the cap, said to be small")
        << "big 3000000 0 0" << mib << Outcome::TooLarge << "";
    QTest::newRow("in pieces, stopping halfway") << "big 300000 300000 1" << mib << Outcome::NoAnswer << "";
    QTest::newRow("never answers") << "take" << mib << Outcome::NoAnswer << "";
}

// One read, one answer: the text, or why there is none; a text over the cap is refused, however the
// owner hands it over, and an owner that stops answering is given up on.
void TestX11ClipboardReader::readsWhatTheOwnerHandsOver()
{
    QFETCH(QString, copy);
    QFETCH(qsizetype, maxBytes);
    QFETCH(Outcome, outcome);
    QFETCH(QString, text);
    ClipboardOwner owner;
    if (!copy.isEmpty()) {
        QVERIFY(owner.start());
        QVERIFY(owner.command(copy));
    }
    X11ClipboardReader reader({}, quickLimits(maxBytes));
    QVERIFY(reader.isConnected());
    QSignalSpy read(&reader, &X11ClipboardReader::textRead);
    reader.read();
    QVERIFY(read.wait(30000));
    QCOMPARE(read.constFirst().at(1).value<Outcome>(), outcome);
    const QString got = read.constFirst().at(0).toString();
    QVERIFY2(got == text, qPrintable(QStringLiteral("%1 characters, %2 expected").arg(got.size()).arg(text.size())));

    // The reader reads again, whatever became of the read before.
    if (!copy.isEmpty()) {
        QVERIFY(owner.command(QStringLiteral("text again")));
        reader.read();
        QVERIFY(read.wait(30000));
        QCOMPARE(read.constLast().at(0).toString(), QStringLiteral("again"));
    }
}

// A copy made while the read of the one before still waits for its owner: the waiting read is given up
// and only the newer copy's text comes, once.
void TestX11ClipboardReader::aNewerReadOvertakesOneUnderWay()
{
    ClipboardOwner owner;
    QVERIFY(owner.start());
    X11ClipboardReader reader({}, quickLimits(1024 * 1024));
    QSignalSpy read(&reader, &X11ClipboardReader::textRead);
    reader.read();
    const auto asked = [&owner] { return owner.requests() >= 1; };
    QVERIFY(QCoro::waitFor(waitUntil(10000, asked)));

    QVERIFY(owner.command(QStringLiteral("text 4512345678")));
    reader.read();
    QVERIFY(read.wait(30000));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.constFirst().at(0).toString(), QStringLiteral("4512345678"));
    QCOMPARE(read.constFirst().at(1).value<Outcome>(), Outcome::Read);
    // Past the first read's deadline: nothing more.
    QVERIFY(!read.wait(2500));
    QCOMPARE(owner.requests(), 2);
}

// A read dropped while under way hands nothing over; the next one is read as usual.
void TestX11ClipboardReader::aDroppedReadHandsNothingOver()
{
    ClipboardOwner owner;
    QVERIFY(owner.start());
    QVERIFY(owner.command(QStringLiteral("text dropped")));
    X11ClipboardReader reader({}, quickLimits(1024 * 1024));
    QSignalSpy read(&reader, &X11ClipboardReader::textRead);
    reader.read();
    reader.drop();
    QVERIFY(!read.wait(2500));

    QVERIFY(owner.command(QStringLiteral("text kept")));
    reader.read();
    QVERIFY(read.wait(30000));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.constFirst().at(0).toString(), QStringLiteral("kept"));
}

int main(int argc, char **argv)
{
    Xvfb display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    qRegisterMetaType<Outcome>();
    TestX11ClipboardReader test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11clipboardreader.moc"
