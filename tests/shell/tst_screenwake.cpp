#include "itemlist/GridFixture.h"
#include "support/CoreProfile.h"
#include "support/PrivateBus.h"

#include "core/ItemList.h"
#include "itemlist/Categories.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemAlarms.h"
#include "itemlist/ItemGridData.h"

#include <QFile>
#include <QTest>

using namespace fixture;

namespace {

// A desktop's screensaver as a peer: python3-dbusmock on a private bus, its object at path with the
// interface of the service's name, logging every call it gets.
struct Screensaver : PrivateBus
{
    QProcess mock;
    QTemporaryDir logDir;

    ~Screensaver() { stopMock(mock); }

    // answer: what SimulateUserActivity does before it returns (dbusmock's Python).
    bool start(const QString &service, const QString &path, const QString &answer)
    {
        if (!startMock(mock, {QStringLiteral("--session"), QStringLiteral("-l"), logPath(), service, path, service},
                       service))
            return false;
        QDBusMessage add = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("AddMethod"));
        add << QString() << QStringLiteral("SimulateUserActivity") << QString() << QString() << answer;
        return call(add).type() == QDBusMessage::ReplyMessage;
    }
    QString logPath() const { return logDir.filePath(QStringLiteral("screensaver.log")); }
    int wakes() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray &line : f.readAll().split('\n'))
            n += line.endsWith(" SimulateUserActivity");
        return n;
    }
};

} // namespace

// An alarm that goes off wakes the screen through the desktop's screensaver, against mock screensavers
// on a private session bus, with the program's parts as the program wires them.
class TestScreenWake : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void alarmWakesTheScreen_data();
    void alarmWakesTheScreen();
};

void TestScreenWake::alarmWakesTheScreen_data()
{
    QTest::addColumn<QString>("service"); // none: no screensaver on the bus
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("onBus");
    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    QTest::newRow("freedesktop") << freedesktop << "/org/freedesktop/ScreenSaver" << "" << true;
    QTest::newRow("KDE's older path") << freedesktop << "/ScreenSaver" << "" << true;
    QTest::newRow("GNOME") << "org.gnome.ScreenSaver" << "/org/gnome/ScreenSaver" << "" << true;
    // It answers only after a while, and leaves a mark when it does.
    QTest::newRow("a screensaver slow to answer") << freedesktop << "/org/freedesktop/ScreenSaver"
                                                  << "time.sleep(5); open(MARK, 'w').close()" << true;
    QTest::newRow("no screensaver") << "" << "" << "" << true;
    QTest::newRow("no session bus") << "" << "" << "" << false;
}

void TestScreenWake::alarmWakesTheScreen()
{
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(bool, onBus);
    Screensaver desktop;
    QVERIFY(!desktop.address.isEmpty());
    const QString mark = desktop.logDir.filePath(QStringLiteral("answered"));
    answer.replace(QStringLiteral("MARK"), QLatin1Char('\'') + mark + QLatin1Char('\''));
    if (!service.isEmpty())
        QVERIFY(desktop.start(service, path, answer));
    qputenv("QUILLON_SESSION_BUS",
            onBus ? desktop.address.toUtf8() : "unix:path=" + desktop.logDir.filePath(QStringLiteral("none")).toUtf8());
    CoreProfile profile(std::make_unique<ManualClock>(kNowMs));
    qunsetenv("QUILLON_SESSION_BUS");
    AppCore &core = *profile.core;
    profile.state().ShortDateFmt = QStringLiteral("mmm-dd-yy");
    profile.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    AuctionItem ending = item(QStringLiteral("100000001"), QStringLiteral("General"), 100);
    ending.AlarmWord = QStringLiteral("1284"); // 5 minutes before the end
    core.items().append(ending);
    core.categories().Load_Categories_Menu();
    core.gridInteraction().Load_ItemGrid();

    // The tick goes on to the row's flash without waiting for the desktop's answer to the wake.
    QCOMPARE(core.alarms().scan(), 1);
    QVERIFY(!QFile::exists(mark));
    QVERIFY(core.grid().FlashOn);

    if (service.isEmpty())
        return;
    const auto woken = [&desktop] { return desktop.wakes() > 0; };
    QVERIFY(QCoro::waitFor(waitUntil(10000, woken)));
    QTest::qWait(200);
    QCOMPARE(desktop.wakes(), 1);
}

QTEST_GUILESS_MAIN(TestScreenWake)
#include "tst_screenwake.moc"
