// A QtTest program for the check of the entries' runner: its functions pass, skip, fail or start a
// process that prints a totals line of its own, as the runner's rows ask by naming them.
#include <QProcess>
#include <QTest>

#include <cstdlib>

namespace {
int g_run = 0;
}

class QtestStatusProbe : public QObject
{
    Q_OBJECT
private slots:
    void passes() { QVERIFY(true); }
    // Skips in the first run only: a program that runs its tests twice skipped if either run did.
    void skips()
    {
        if (g_run == 1)
            QSKIP("no such thing here");
    }
    void fails_data()
    {
        QTest::addColumn<int>("row");
        const int rows = qEnvironmentVariableIntValue("PROBE_FAILURES");
        for (int i = 0; i < rows; ++i)
            QTest::addRow("%d", i) << i;
    }
    void fails()
    {
        QFETCH(int, row);
        QVERIFY2(row < 0, "fails on purpose");
    }
    // Ends the whole program, with status 0, before the totals of its run PROBE_EXIT_IN_RUN (the first one
    // when unset).
    void exitsHalfway()
    {
        if (g_run == std::max(1, qEnvironmentVariableIntValue("PROBE_EXIT_IN_RUN")))
            std::exit(0);
    }
    // A process of the test's own, whose output reaches the same terminal.
    void childSays()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("echo 'Totals: 1 passed, 0 failed, 2 skipped, 0 blacklisted, 1ms'")});
        QVERIFY(child.waitForFinished(30000));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QtestStatusProbe probe;
    const int runs = std::max(1, qEnvironmentVariableIntValue("PROBE_RUNS"));
    int failed = 0;
    for (g_run = 1; g_run <= runs; ++g_run)
        failed += QTest::qExec(&probe, argc, argv);
    return failed;
}

#include "qtest_status_probe.moc"
