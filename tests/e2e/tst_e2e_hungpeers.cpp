// The whole program on an X display of its own, against the simulated site as its own program, while two
// peers hang: a program that holds the X clipboard and never hands its text over, and a NetworkManager
// that answers nothing (on the bus that stands in for the system bus). Two snipes fall due while both
// hang; each bid reaches the site once, within its due second.
#include "support/NetworkManagerMock.h"
#include "support/SandboxProcess.h"

#include "common/Paths.h"
#include "common/Wait.h"
#include "core/AuctionItem.h"
#include "core/ItemList.h"
#include "shell/AppCore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kMember = QStringLiteral("demo");
constexpr int kLead = 5;
// From the auctions' making to the first end, at first. The program's start-up waits out the silent
// NetworkManager (about 16 s) before its clock sync; the first due second comes a few seconds after that,
// as it would for a user whose peers hang from the start.
constexpr int kRunUpSecs = 25;
// How many times the scene is set, each with a longer run-up, when the program was not up in time.
constexpr int kScenes = 3;

// A program started for the test, ended at the end.
struct Process : QProcess
{
    ~Process() override
    {
        if (state() != QProcess::NotRunning) {
            closeWriteChannel();
            kill();
            waitForFinished(5000);
        }
    }
};

} // namespace

class TestE2eHungPeers : public QObject
{
    Q_OBJECT
private slots:
    void snipesReachTheSiteWhilePeersHang();

private:
    void scene(int runUpSecs, qint64 &lateMs);
};

// The auctions' ends are fixed before the demo profile is made and the program starts, and a busy machine
// can make those starts take longer than the run-up: the program's first tick (the clipboard's one read)
// then comes after the snipes were due, and the scene the test means was never set. That miss is the
// test's, not the program's: the scene is set again, with a run-up longer by twice the time the first
// tick came too late, until it holds.
void TestE2eHungPeers::snipesReachTheSiteWhilePeersHang()
{
    int runUpSecs = kRunUpSecs;
    for (int n = 1;; ++n) {
        qint64 lateMs = 0;
        scene(runUpSecs, lateMs);
        if (QTest::currentTestFailed() || lateMs == 0)
            return;
        qInfo("the program's first tick came %lld ms after the scene needed it (run-up %d s)", lateMs, runUpSecs);
        QVERIFY2(n < kScenes, "the program's first tick never came in time for its snipes");
        runUpSecs += int(2 * lateMs / 1000) + 1;
    }
}

// Sets the scene with the first end runUpSecs from the auctions' making and checks the snipes; lateMs:
// how much later than the scene needed the program's first tick came (0: in time, the snipes checked).
void TestE2eHungPeers::scene(int runUpSecs, qint64 &lateMs)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *sub : {"run", "home", "config", "profile"})
        QVERIFY(QDir().mkpath(dir.filePath(QLatin1String(sub))));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QUILLON_HOME"), dir.filePath(QStringLiteral("profile")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QUILLON_NM_BUS"));

    // The peers that hang, first (their start takes no auction's time): an X display whose clipboard a
    // program holds without ever answering, and NetworkManager registered on the bus but answering nothing.
    Process xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY(xvfb.waitForReadyRead(20000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());
    QVERIFY(display.size() > 1);
    QProcessEnvironment programEnv = env;
    programEnv.insert(QStringLiteral("DISPLAY"), display);
    Process owner;
    owner.setProcessEnvironment(programEnv);
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QStringLiteral(QUILLON_HUNG_CLIPBOARD_OWNER_BIN), {});
    QVERIFY(owner.waitForReadyRead(10000));
    QCOMPARE(owner.readLine().trimmed(), QByteArray("owner"));
    NetworkManagerMock nm;
    QVERIFY(nm.startManager());
    nm.stopAnswering();

    // The site with the member and two auctions, ending on whole seconds five seconds apart.
    SandboxProcess site;
    QVERIFY(site.start({QStringLiteral("--ports-file"), dir.filePath(QStringLiteral("ports.json"))}));
    QVERIFY(site.command({{QStringLiteral("cmd"), QStringLiteral("member")}, {QStringLiteral("id"), kMember},
                          {QStringLiteral("password"), kMember}})
                .value(QLatin1String("ok"))
                .toBool());
    const qint64 firstEndMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + runUpSecs) * 1000;
    const QStringList items{QStringLiteral("140000000001"), QStringLiteral("140000000002")};
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject made = site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                                               {QStringLiteral("item"), items[i]},
                                               {QStringLiteral("title"), QStringLiteral("Brass lamp %1").arg(i + 1)},
                                               {QStringLiteral("endMs"), double(firstEndMs + i * 5000)},
                                               {QStringLiteral("startPrice"), 10.0},
                                               {QStringLiteral("price"), 10.0}});
        QVERIFY2(made.value(QLatin1String("ok")).toBool(), QJsonDocument(made).toJson().constData());
    }

    // The profile a first start makes, with both auctions in the list; then a snipe on each.
    QProcess profile;
    profile.setProcessEnvironment(env);
    profile.setProcessChannelMode(QProcess::ForwardedChannels);
    profile.start(QStringLiteral(QUILLON_DEMO_PROFILE_BIN),
                  {QStringLiteral("--home"), dir.filePath(QStringLiteral("profile")), QStringLiteral("--ports-file"),
                   dir.filePath(QStringLiteral("ports.json"))});
    QVERIFY(profile.waitForFinished(120000));
    QCOMPARE(profile.exitCode(), 0);
    {
        AppCore core(Paths::forHome(dir.filePath(QStringLiteral("profile"))));
        ItemList &list = core.items();
        list.Load_Auction_Items();
        for (const QString &number : items) {
            const int i = list.indexOf(number);
            QVERIFY2(i > 0, qPrintable(number));
            list[i].MyBid = QStringLiteral("25.00");
            list[i].ItemUserID = kMember;
            list[i].BidSecs = kLead;
            list[i].BidQty = QStringLiteral("1");
        }
        QVERIFY(list.Save_Auction_Items(false));
    }

    // The program on that display and that bus (as system and session bus).
    programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    programEnv.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), nm.address);
    programEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), nm.address);
    programEnv.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    Process program;
    program.setProcessEnvironment(programEnv);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLON_BIN), {});
    QVERIFY(program.waitForStarted(10000));

    // The program reads the clipboard at its first tick, and the owner never answers; by the first due
    // second that read is long over. A first tick later than that misses the scene (see above).
    int asked = 0;
    const auto countAsked = [&owner, &asked] {
        while (owner.waitForReadyRead(0) || owner.canReadLine())
            while (owner.canReadLine())
                asked += owner.readLine().startsWith("request ");
        return asked;
    };
    const qint64 askedByMs = firstEndMs - (kLead + 3) * 1000;
    const auto askedOrEnded = [&] { return countAsked() > 0 || program.state() == QProcess::NotRunning; };
    QVERIFY(QCoro::waitFor(waitUntil(120000, askedOrEnded)));
    QCOMPARE(program.state(), QProcess::Running);
    if (const qint64 askedAtMs = QDateTime::currentMSecsSinceEpoch(); askedAtMs > askedByMs) {
        lateMs = askedAtMs - askedByMs;
        return;
    }
    const int askedBeforeDue = asked;

    // Until both auctions have ended and a moment after.
    const qint64 lastEndMs = firstEndMs + (items.size() - 1) * 5000;
    const auto ended = [&] {
        return QDateTime::currentMSecsSinceEpoch() > lastEndMs + 3000 || program.state() == QProcess::NotRunning;
    };
    QVERIFY(QCoro::waitFor(waitUntil(int(lastEndMs - QDateTime::currentMSecsSinceEpoch()) + 20000, ended)));
    QCOMPARE(program.state(), QProcess::Running);
    // Not asked again: the clipboard did not change.
    QCOMPARE(countAsked(), askedBeforeDue);

    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    for (const QString &number : items) {
        QList<QJsonObject> its;
        for (const QJsonValue &p : placements)
            if (p.toObject().value(QLatin1String("item")).toString() == number)
                its << p.toObject();
        QVERIFY2(its.size() == 1, qPrintable(number + QStringLiteral(": ") + QString::fromUtf8(QJsonDocument(placements).toJson())));
        const qint64 endMs = qint64(its.first().value(QLatin1String("endMs")).toDouble());
        const qint64 arrivalMs = qint64(its.first().value(QLatin1String("arrivalUs")).toDouble()) / 1000;
        const qint64 dueMs = endMs - kLead * 1000;
        // Within the due second: not before it, and before the next one began.
        QVERIFY2(arrivalMs >= dueMs && arrivalMs < dueMs + 1000,
                 qPrintable(number + QStringLiteral(" arrived %1 ms after its due second began").arg(arrivalMs - dueMs)));
    }
}

QTEST_GUILESS_MAIN(TestE2eHungPeers)
#include "tst_e2e_hungpeers.moc"
