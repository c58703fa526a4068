#pragma once
// A program with its clock synchronisation, pointed at in-process time sources: daytime servers on
// loopback and the simulated site with only its time page. The program clock is the real one, its
// offset starting at zero.
#include "support/Profile.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/WindowPort.h"
#include "engine/ClockSync.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "sandbox/DaytimeServer.h"
#include "sandbox/Site.h"
#include "sandbox/TimePage.h"

#include <QFile>
#include <QRegularExpression>

#include <memory>

// Remembers every status text with whether the window took input at that moment.
struct RecordingUi : RecordingPort<>
{
    void setStatus(const QString &text) override
    {
        RecordingPort::setStatus(text);
        enabledAtStatus << enabled;
    }

    QList<bool> enabledAtStatus;
    bool enabled = true;
    bool tickRunning = true;
    int queries = 0; // daytime queries the window was told of
};

struct ClockSyncFixture : Profile<Clock, RecordingUi>
{
    RecordingUi &ui = port;
    CookieJar jar{paths.system(QStringLiteral("ql2upsc.dat")), &clock};
    HttpExchange http{state, jar};
    ClockSync sync{state, &http, port};

    ClockSyncFixture()
    {
        sync.setDaytimeWaitMs(2000);
        // The servers here ask for no spacing; a test of the spacing sets its own.
        sync.setDaytimeSpacingMs(0);
        // As the main window does: no input and no tick while a daytime query runs.
        QObject::connect(&sync, &ClockSync::daytimeQueryRunning, &sync, [this](bool running) {
            ui.enabled = !running;
            ui.tickRunning = !running;
            if (running)
                ++ui.queries;
        });
    }
    // Points daytime server i at a loopback port; servers not set point at a closed port.
    void setServers(const QList<quint16> &ports)
    {
        const quint16 closed = sandbox::DaytimeServer::closedPort();
        for (int i = 0; i < ClockSync::ServerCount; ++i)
            settings.setValue(QStringLiteral("Hosts"), QStringLiteral("Daytime") + QString::number(i),
                              QStringLiteral("127.0.0.1:") + QString::number(i < ports.size() ? ports[i] : closed));
    }
    // Takes the time from the simulated site's time page.
    void useTimePage(const sandbox::Site &site)
    {
        settings.setValue(QStringLiteral("Options"), QStringLiteral("TimeSync"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Hosts"), QStringLiteral("TimePage"), site.url(QStringLiteral("time")));
    }
    QString log() const
    {
        QFile f(opLog.path());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // The uncertainty the sync's log line states, in milliseconds (-1 without one).
    qint64 loggedUncertaintyMs() const
    {
        static const QRegularExpression re(QStringLiteral(" - Uncertainty (\\d+)\\.(\\d{3}) Seconds"));
        const auto m = re.match(log());
        return m.hasMatch() ? m.captured(1).toLongLong() * 1000 + m.captured(2).toLongLong() : -1;
    }
};

// The simulated site with only its time page.
struct TimeSite
{
    sandbox::Site site{sandbox::Site::Options{QHostAddress::LocalHost, 0, -1, false}};
    sandbox::TimePage page{site};
    bool start() { return site.start(); }
};

inline std::unique_ptr<sandbox::DaytimeServer> startServer(sandbox::DaytimeServer::Mode mode, qint64 offsetMs = 0)
{
    auto server = std::make_unique<sandbox::DaytimeServer>();
    server->setMode(mode);
    server->setClockOffsetMs(offsetMs);
    if (!server->listen())
        return nullptr;
    return server;
}

// The tail every sync's log line carries after the texts of its report.
inline const QString &syncLogTail()
{
    static const QString tail = QStringLiteral(
        " - Program Clock Offset [-+]\\d+\\.\\d{3} Seconds - Uncertainty \\d+\\.\\d{3} Seconds"
        "( - Unchanged, Within Uncertainty)?\r\n");
    return tail;
}
