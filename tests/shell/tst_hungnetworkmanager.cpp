// NetworkManager registered on the bus but never answering (a NetworkManager that hangs): every question
// the program asks it ends with the answer a missing NetworkManager gives, at its deadline, and the main
// loop turns the whole time. NetworkManager sits on the test's own bus, which also stands in for the
// system bus, where Qt's network information looks for it.
#include "support/NetworkManagerMock.h"

#include "dialup/ConnectionStatus.h"
#include "dialup/NetworkManagerDial.h"
#include "dialup/NetworkReachability.h"
#include "shell/SupportReports.h"

#include <QTest>
#include <QTimer>

#include <memory>

class TestHungNetworkManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void questionsEndAtTheirDeadline_data();
    void questionsEndAtTheirDeadline();
    void connectionChecksEndAtTheirDeadline_data();
    void connectionChecksEndAtTheirDeadline();

private:
    // The question of the row, asked with a timer of the main loop running.
    void askAndCountTurns();
    // A question as its answer reads: "online"/"offline", the connection's name, the entries' count.
    QCoro::Task<QString> ask(QString question);

    std::unique_ptr<NetworkManagerMock> m_nm;
    std::unique_ptr<NetworkManagerDial> m_dial;
    std::unique_ptr<NetworkReachability> m_system;
};

void TestHungNetworkManager::initTestCase()
{
    m_nm = std::make_unique<NetworkManagerMock>();
    QVERIFY(m_nm->startManager());
    m_nm->addConnection(NetworkManagerMock::modem(QStringLiteral("MyISP"), QStringLiteral("*99#"), QStringLiteral("joe")));
    // Before anything of this program reaches for the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_nm->address.toUtf8());
    m_nm->stopAnswering();
    m_dial = std::make_unique<NetworkManagerDial>(*m_nm->bus);
    m_system = std::make_unique<NetworkReachability>();
}

void TestHungNetworkManager::cleanupTestCase()
{
    // The load of Qt's network information still waiting for the silent NetworkManager ends first (at
    // its own time-out): libdbus aborts a call still blocked on a bus that goes away under it.
    m_dial.reset();
    m_system.reset();
    m_nm.reset();
}

QCoro::Task<QString> TestHungNetworkManager::ask(QString question)
{
    const auto online = [](bool up) { return up ? QStringLiteral("online") : QStringLiteral("offline"); };
    QString name = QStringLiteral("unset");
    if (question == QLatin1String("manager there")) {
        const bool there = co_await m_dial->available();
        co_return there ? QStringLiteral("there") : QStringLiteral("not there");
    }
    if (question == QLatin1String("connected")) {
        const bool up = co_await m_dial->connected();
        co_return online(up);
    }
    if (question == QLatin1String("connection's name")) {
        const bool up = co_await m_dial->connected(&name);
        co_return online(up) + QStringLiteral(" '") + name + QLatin1Char('\'');
    }
    if (question == QLatin1String("entries")) {
        const QVector<DialBackend::Entry> entries = co_await m_dial->entries();
        co_return QString::number(entries.size()) + QStringLiteral(" entries");
    }
    if (question == QLatin1String("start-up check")) {
        const bool up = co_await GetConStatus(*m_system, m_dial.get());
        co_return online(up);
    }
    if (question == QLatin1String("problem report's connection")) {
        const bool up = co_await GetConStatus(*m_system, m_dial.get(), &name);
        co_return online(up) + QStringLiteral(" '") + name + QLatin1Char('\'');
    }
    if (question == QLatin1String("system information")) {
        const SupportReports::Facts facts = co_await SupportReports::measure(QSize(800, 600), m_dial.get());
        co_return QString::number(facts.dialEntries.size()) + QStringLiteral(" entries");
    }
    co_return QStringLiteral("unknown question");
}

// The dial backend's own questions.
void TestHungNetworkManager::questionsEndAtTheirDeadline_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asksManager");
    // The bus itself says NetworkManager is there; only NetworkManager's own answers never come.
    QTest::newRow("manager there") << "manager there" << "there" << false;
    QTest::newRow("connected") << "connected" << "offline" << true;
    QTest::newRow("connection's name") << "connection's name" << "offline ''" << true;
    QTest::newRow("entries") << "entries" << "0 entries" << true;
    QTest::newRow("system information") << "system information" << "0 entries" << true;
}

void TestHungNetworkManager::questionsEndAtTheirDeadline()
{
    askAndCountTurns();
}

// The connection checks, which ask Qt's network information first. Apart from the questions above, so
// that a ctest entry of their own waits out that load's time-out beside the others (CMakeLists.txt).
void TestHungNetworkManager::connectionChecksEndAtTheirDeadline_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asksManager");
    // The start-up duties' check: Qt's network information does not load in time, the manager says nothing.
    QTest::newRow("start-up check") << "start-up check" << "offline" << true;
    QTest::newRow("problem report's connection") << "problem report's connection" << "offline ''" << true;
}

void TestHungNetworkManager::connectionChecksEndAtTheirDeadline()
{
    askAndCountTurns();
}

void TestHungNetworkManager::askAndCountTurns()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(bool, asksManager);

    // A timer of the main loop, counted until the answer is in.
    QTimer loop;
    int turns = 0;
    connect(&loop, &QTimer::timeout, this, [&turns] { ++turns; });
    loop.start(50);
    int turnsWhenAnswered = -1;
    const auto askAndNote = [&]() -> QCoro::Task<QString> {
        const QString said = co_await ask(question);
        turnsWhenAnswered = turns;
        co_return said;
    };
    QCOMPARE(QCoro::waitFor(askAndNote()), answer);
    // While NetworkManager was waited for, the timer kept firing: the wait held no loop.
    if (asksManager)
        QVERIFY2(turnsWhenAnswered >= 10, qPrintable(QString::number(turnsWhenAnswered)));
}

QTEST_GUILESS_MAIN(TestHungNetworkManager)
#include "tst_hungnetworkmanager.moc"
