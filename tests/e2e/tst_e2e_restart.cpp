// A restart in a snipe's last minute, with the built program: ended after "Bid Validated for Item N"
// (by SIGTERM, as a logout, File > Exit or an update's restart ends it, or killed, as a crash ends it)
// and started again, it does not place the bid on the earlier run's validation, whose sign-in ended
// with that run: it validates the bid again and the site takes it, once, at its time.
#include "support/ProgramRun.h"
#include "support/RowShard.h"
#include "support/SandboxProcess.h"

#include "common/Paths.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "shell/AppCore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kItem = QStringLiteral("170000000001");
constexpr int kLead = 8;
// The auction's end from the set-up: the first run validates the bid at once (within a minute of its
// lead time), and both runs have room to start on a busy machine under the sanitizers.
constexpr int kEndsInSecs = 75;

// The simulated site as its own program with one auction, the demo's profile with a snipe on it, and
// the program on that profile, started as often as the test asks.
class RestartRun
{
public:
    bool prepare()
    {
        if (!m_dir.isValid())
            return false;
        m_env = programEnvironment(m_dir);

        if (!m_site.start({QStringLiteral("--ports-file"), m_dir.filePath(QStringLiteral("ports.json"))}))
            return false;
        m_site.command({{QStringLiteral("cmd"), QStringLiteral("member")},
                        {QStringLiteral("id"), QStringLiteral("demo")},
                        {QStringLiteral("password"), QStringLiteral("demo")}});
        const QJsonObject made = m_site.command(
            {{QStringLiteral("cmd"), QStringLiteral("auction")}, {QStringLiteral("item"), kItem},
             {QStringLiteral("title"), QStringLiteral("Brass lamp")},
             {QStringLiteral("endMs"), double((QDateTime::currentMSecsSinceEpoch() / 1000 + kEndsInSecs) * 1000)},
             {QStringLiteral("startPrice"), 10.0}, {QStringLiteral("price"), 10.0}});
        if (!made.value(QLatin1String("ok")).toBool())
            return false;
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(QStringLiteral(QUILLON_DEMO_PROFILE_BIN),
                   {QStringLiteral("--home"), profile(), QStringLiteral("--ports-file"), m_dir.filePath(QStringLiteral("ports.json"))});
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            return false;
        // The user's snipe, as the bid set-up stores it.
        AppCore core(Paths::forHome(profile()));
        ItemList &list = core.items();
        list.Load_Auction_Items();
        const int i = list.indexOf(kItem);
        if (i <= 0)
            return false;
        list[i].MyBid = QStringLiteral("25.00");
        list[i].BidQty = QStringLiteral("1");
        list[i].BidSecs = kLead;
        list[i].BidStatus.clear();
        return list.Save_Auction_Items(false) && list.flushSaves();
    }

    bool start()
    {
        m_program = std::make_unique<ProgramProcess>();
        m_program->setProcessEnvironment(m_env);
        m_program->setProcessChannelMode(QProcess::ForwardedChannels);
        m_program->start(QStringLiteral(QUILLON_BIN), {});
        return m_program->waitForStarted(10000);
    }
    void signal(int number) { ::kill(pid_t(m_program->processId()), number); }
    bool ended() { return m_program->waitForFinished(90000); }

    QString profile() const { return m_dir.filePath(QStringLiteral("profile")); }
    // Once the item file on disk holds the text (its saves are written aside, a moment after the line).
    bool stored(const QByteArray &text) const
    {
        const auto there = [this, &text] {
            QFile f(Paths::forHome(profile()).data(QStringLiteral("Auction Items.dat")));
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
        };
        return QCoro::waitFor(waitUntil(30000, there));
    }
    QByteArray log() const
    {
        QFile f(Paths::forHome(profile()).data(QStringLiteral("OperationLog.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Once the operation log holds the text as often as count.
    bool logged(const QByteArray &text, int count = 1, int timeoutMs = 120000) const
    {
        const auto there = [this, &text, count] { return log().count(text) >= count; };
        return QCoro::waitFor(waitUntil(timeoutMs, there));
    }
    QStringList placementResults()
    {
        QStringList out;
        const QJsonArray all = m_site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}})
                                   .value(QLatin1String("placements"))
                                   .toArray();
        for (const QJsonValue &v : all)
            if (v.toObject().value(QLatin1String("item")).toString() == kItem)
                out << v.toObject().value(QLatin1String("result")).toString();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    SandboxProcess m_site;
    std::unique_ptr<ProgramProcess> m_program;
};

} // namespace

class TestE2eRestart : public QObject
{
    Q_OBJECT
private slots:
    void validatedAgainAfterARestart_data();
    void validatedAgainAfterARestart();
};

void TestE2eRestart::validatedAgainAfterARestart_data()
{
    QTest::addColumn<int>("ending");
    const std::pair<const char *, int> rows[] = {
        {"SIGTERM (a logout, File > Exit, an update's restart)", SIGTERM},
        {"SIGKILL (a crash)", SIGKILL},
    };
    RowShard shard;
    for (const auto &[name, ending] : rows)
        if (shard.takes())
            QTest::newRow(name) << ending;
}

void TestE2eRestart::validatedAgainAfterARestart()
{
    QFETCH(int, ending);
    RestartRun run;
    QVERIFY(run.prepare());
    const QByteArray validated = "Bid Validated for Item " + kItem.toLatin1();

    QVERIFY(run.start());
    QVERIFY2(run.logged(validated), run.log().constData());
    // Ended once the item file says so: a crash before its save landed leaves the bid pending, which
    // the next run validates as any other.
    QVERIFY(run.stored("Bid Validated"));
    run.signal(ending);
    QVERIFY(run.ended());
    QVERIFY(run.placementResults().isEmpty());

    // Started again: validated again, then placed at its time and taken by the site.
    QVERIFY(run.start());
    QVERIFY2(run.logged("See Bid Results", 1, (kEndsInSecs + 30) * 1000), run.log().constData());
    QCOMPARE(run.placementResults(), QStringList{QStringLiteral("high bidder")});
    QVERIFY(run.log().contains("You are the current high bidder - See Bid Results"));
    const QByteArray log = run.log();
    QVERIFY2(log.contains("Bid Validated By An Earlier Run - Validating Again - Item " + kItem.toLatin1()), log.constData());
    QCOMPARE(log.count(validated), 2);
    QVERIFY(!log.contains("Sign In Page Returned"));
    run.signal(SIGTERM);
    QVERIFY(run.ended());
}

QTEST_GUILESS_MAIN(TestE2eRestart)
#include "tst_e2e_restart.moc"
