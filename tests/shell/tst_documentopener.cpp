// The desktop opener's answer is awaited with the main loop running. These cases put the opener's end
// and the end of the wait into one pass of the event loop (the main thread busy across both), where a
// wait that resumes through a call posted into its frame ran on freed memory.
#include "shell/DocumentOpener.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

class TestDocumentOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void busyAcrossTheOpenersEndAndTheSettle_data();
    void busyAcrossTheOpenersEndAndTheSettle();
    void openersAnswer_data();
    void openersAnswer();

private:
    // An opener of the test's own on PATH in place of xdg-open: it ends with `code` after `ms`.
    void useOpener(int ms, int code);

    QTemporaryDir m_bin;
    QByteArray m_path;
};

void TestDocumentOpener::initTestCase()
{
    QVERIFY(m_bin.isValid());
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
}

void TestDocumentOpener::cleanupTestCase()
{
    qputenv("PATH", m_path);
}

void TestDocumentOpener::useOpener(int ms, int code)
{
    QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QStringLiteral("#!/bin/sh\nsleep %1\nexit %2\n").arg(ms / 1000.0).arg(code).toLatin1());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestDocumentOpener::busyAcrossTheOpenersEndAndTheSettle_data()
{
    QTest::addColumn<int>("openerMs");
    QTest::addColumn<int>("busyFromMs");
    QTest::newRow("the opener ends first, the settle runs out while busy") << 200 << 50;
    QTest::newRow("the opener ends while busy, just after the settle ran out") << 350 << 50;
}

void TestDocumentOpener::busyAcrossTheOpenersEndAndTheSettle()
{
    QFETCH(int, openerMs);
    QFETCH(int, busyFromMs);
    useOpener(openerMs, 0);
    // The stall starts once the opener runs and lasts past both its end and the 300 ms settle.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, [] { QThread::msleep(700); });
    auto opening = [&]() -> QCoro::Task<bool> {
        stall.start(busyFromMs);
        co_return co_await DocumentOpener::open(QStringLiteral("/nonexistent/file.txt"), 300ms);
    };
    QCoro::waitFor(opening());
    // Whatever the wait made of it, the event loop goes on turning over what the opener left behind.
    QElapsedTimer turns;
    turns.start();
    while (turns.elapsed() < 1000)
        QTest::qWait(50);
}

void TestDocumentOpener::openersAnswer_data()
{
    QTest::addColumn<int>("openerMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("settleMs");
    QTest::addColumn<bool>("opened");
    QTest::newRow("opened") << 0 << 0 << 10000 << true;
    QTest::newRow("no program for it") << 0 << 3 << 10000 << false;
    QTest::newRow("still running after the settle: handed to a program") << 3000 << 1 << 300 << true;
}

void TestDocumentOpener::openersAnswer()
{
    QFETCH(int, openerMs);
    QFETCH(int, code);
    QFETCH(int, settleMs);
    QFETCH(bool, opened);
    useOpener(openerMs, code);
    const std::chrono::milliseconds settle(settleMs);
    QCOMPARE(QCoro::waitFor(DocumentOpener::open(QStringLiteral("/nonexistent/file.txt"), settle)), opened);
}

QTEST_GUILESS_MAIN(TestDocumentOpener)
#include "tst_documentopener.moc"
