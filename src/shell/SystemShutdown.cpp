/*
 * Asks logind over D-Bus to end the session, switch off or restart. callLogind sends one
 * asynchronous call to the manager object and suspends until its reply or a 25 s timeout;
 * ShutDownWin chains the Can* query, ListInhibitors and the action itself, and returns at the
 * first refusal, blocker or failure with the reason in Outcome. An ExitWindows given a bus address
 * opens its own named connection and closes it when destroyed. Shutdown_Countdown shows the
 * count-down box first and keeps ShutdownInProgress set only when logind took the request.
 */
#include "shell/SystemShutdown.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "shell/ShellState.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariant>

#include <QCoro/QCoroSignal>

#include <atomic>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// Parameters are taken by value so they live in the coroutine frame across the suspension. A
// timeout or error comes back as a reply whose type is not ReplyMessage, which every caller
// checks; isFinished is tested first so a reply already in is not waited for.
QCoro::Task<QDBusMessage> callLogind(QDBusConnection bus, QString method, QVariantList args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager, method);
    m.setArguments(args);
    QDBusPendingCallWatcher watcher(bus.asyncCall(m, 25000));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

// The blocking shutdown inhibitors, "who: why" each.
QStringList shutdownBlockers(const QDBusMessage &reply)
{
    QStringList found;
    // An error reply or an empty one gives an empty list, so a failed ListInhibitors counts as
    // nothing blocking.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return found;
    // Each inhibitor is a structure of what, who, why, mode, uid and pid, read in that order.
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        arg.beginStructure();
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        // what is a colon-separated list such as "shutdown:sleep"; only "block" mode counts, so
        // delaying inhibitors let the shutdown through. Example: who "Updater", why "Installing"
        // gives "Updater: Installing".
        if (what.split(QLatin1Char(':')).contains(QLatin1String("shutdown")) && mode == QLatin1String("block"))
            found.append(who + QStringLiteral(": ") + why);
    }
    arg.endArray();
    return found;
}

} // namespace

ExitWindows::ExitWindows(QString busAddress)
{
    // The counter gives each instance its own connection name, so one instance's destructor never
    // closes another's connection.
    static std::atomic<int> serial{0};
    // An empty address falls back to the environment; when both are empty no connection is opened
    // and the system bus is used.
    if (busAddress.isEmpty())
        busAddress = qEnvironmentVariable("QUILLON_LOGIND_BUS");
    if (!busAddress.isEmpty()) {
        m_connectionName = QStringLiteral("quillon-logind-") + QString::number(++serial);
        QDBusConnection::connectToBus(busAddress, m_connectionName);
    }
}

ExitWindows::~ExitWindows()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QCoro::Task<ExitWindows::Outcome> ExitWindows::ShutDownWin(int Mode)
{
    QString can, act;
    switch (Mode) {
    // Ending the session has no Can* query and no inhibitor check, since can stays empty.
    case 0: act = QStringLiteral("TerminateSession"); break;
    case 1:
    case 8:
        can = QStringLiteral("CanPowerOff");
        act = QStringLiteral("PowerOff");
        break;
    case 2:
        can = QStringLiteral("CanReboot");
        act = QStringLiteral("Reboot");
        break;
    default: co_return Outcome{Result::NoAction, {}};
    }
    const QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::systemBus()
                                                           : QDBusConnection(m_connectionName);
    if (!bus.isConnected())
        co_return Outcome{Result::Failed, QStringLiteral("no system bus")};

    bool interactive = false;
    if (!can.isEmpty()) {
        const QDBusMessage answer = co_await callLogind(bus, can);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            co_return Outcome{Result::Failed, can + QStringLiteral(": ") + answer.errorMessage()};
        const QString allowed = answer.arguments().constFirst().toString();
        // "challenge": allowed once the user authenticates through the desktop's agent.
        if (allowed != QLatin1String("yes") && allowed != QLatin1String("challenge"))
            co_return Outcome{Result::Refused, can + QStringLiteral(" answered \"") + allowed + QLatin1Char('"')};
        // With "challenge" the action is sent with interactive true, letting the user be asked to
        // authenticate.
        interactive = allowed == QLatin1String("challenge");

        const QStringList blocking = shutdownBlockers(co_await callLogind(bus, QStringLiteral("ListInhibitors")));
        if (!blocking.isEmpty())
            co_return Outcome{Result::Inhibited, QStringLiteral("blocked by ") + blocking.join(QStringLiteral(", "))};
    }

    // TerminateSession takes the session from XDG_SESSION_ID; the power actions take the
    // interactive flag.
    const QVariantList args = Mode == 0 ? QVariantList{qEnvironmentVariable("XDG_SESSION_ID")}
                                        : QVariantList{interactive};
    const QDBusMessage done = co_await callLogind(bus, act, args);
    if (done.type() != QDBusMessage::ReplyMessage)
        co_return Outcome{Result::Failed, act + QStringLiteral(": ") + done.errorMessage()};
    // Requested only means logind accepted the call, not that the machine has gone down.
    co_return Outcome{Result::Requested, act};
}

QCoro::Task<ExitWindows::Outcome> Shutdown_Countdown(AppState &state, ShellState &shell, Questions &questions,
                                                     QString busAddress)
{
    {
        // The box lives only in this block, so it is gone before logind is asked; when no box is
        // shown, the shutdown goes ahead without asking.
        const std::unique_ptr<TimedMessage> box =
            questions.DisplayMsg(QStringLiteral("Warning! Windows Will Shutdown In:"), true, 20, 12, true);
        if (box) {
            TimedMessage *b = box.get();
            const auto answered = [b] { return b->answered(); };
            // Suspends until the box has an answer, whether OK, Cancel or the end of the
            // count-down.
            co_await waitUntil(-1, answered);
            if (b->MsgBoxCancel())
                co_return ExitWindows::Outcome{ExitWindows::Result::NoAction, QStringLiteral("cancelled")};
        }
    }
    // Set before the logind calls are awaited, so the flag already holds while the request is
    // pending; any outcome other than Requested clears it again.
    shell.ShutdownInProgress = true;
    ExitWindows exit(busAddress);
    // Always mode 1, switching the computer off.
    const ExitWindows::Outcome outcome = co_await exit.ShutDownWin(1);
    if (outcome.result == ExitWindows::Result::Requested) {
        state.log(QStringLiteral("System Shutdown Requested"));
        co_return outcome;
    }
    // Nothing is shutting down: the program goes on as before, and a later exit asks as usual.
    shell.ShutdownInProgress = false;
    state.log(QStringLiteral("System Shutdown Refused - ") + outcome.detail);
    state.status(QStringLiteral("Error! Shutdown Refused: ") + outcome.detail);
    co_return outcome;
}
