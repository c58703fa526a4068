// Snipes under a stalled main thread and under loads (mail, clipboard), against the simulated site (a
// program of its own). From the site's list of placements: how many arrived within their due second,
// later, or never.
//  - Blocks: snipes whose due moments all fall while the program's main thread is blocked on purpose, in
//    long stretches with only a brief turn between them, as a hung peer would hold it. Their bids are armed
//    before the first block; the bid thread must place them.
//  - Loads (mail, clipboard): snipes set up so that their validation and their placement fall while a
//    remote-control check looks into a real mailbox (dovecot) of many small mails and some request-subject
//    mails of many megabytes from an unlisted sender with a wrong password, and while another program
//    holds the X clipboard (the bench's own Xvfb), never hands it over and takes it again every 2 s, watched
//    by the program's clipboard watch. Meanwhile a quick timer measures the main thread's longest gap
//    (max_gap_ms); the bench blocks nothing itself in this phase.
//  - A second check: `new_mails` more small mails are delivered to the box, and a check that finds them
//    records them on a seen list that already holds the whole box, as every check after the first does.
//    The main thread's longest gap while each check runs is printed on its own (first_check_gap_ms,
//    second_check_gap_ms).
//  - A large seen list: "POPList.txt" of `seen` mails, read as the program starts remote control
//    (seen_start_gap_ms) and as remote control is switched on (seen_switch_gap_ms), each time by a
//    remote control of its own; the main thread's longest gap from the call until the list is read.
//
// Usage: bench_stall [count=24] [per_moment=4] [block_ms=1500] [load_snipes=8] [mails=200000]
//                    [big_mails=20] [big_mb=15] [new_mails=100] [seen=500000]
// It starts Xvfb and runs on the X11 platform whatever QT_QPA_PLATFORM says (the clipboard load is X11's).
// Last line: "stall: snipes=... blocked_ms=... placed_on_time=... late=... missed=... max_gap_ms=...
// first_check_gap_ms=... second_check_gap_ms=... seen_start_gap_ms=... seen_switch_gap_ms=..."
#include "../tests/support/ClipboardOwner.h"
#include "../tests/support/MailPeers.h"
#include "../tests/support/SandboxProcess.h"
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithEngine.h"
#include "../tests/support/Xvfb.h"

#include "common/Clock.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "mail/RemoteControl.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"
#include "shell/ClipboardIntake.h"
#include "shell/ShellState.h"
#include "shell/ui/ClipboardWatch.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace {
const QString kMember = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Bench1");
const QString kAccount = QStringLiteral("quillon@home.test");
const QString kAccountPassword = QStringLiteral("mail-pw");
const QString kSubject = QStringLiteral("Quillon Remote");
constexpr int kLead = 2;
// A validation starts this long before the end (the scheduler's minute before the lead time).
constexpr int kValidationAheadSecs = kLead + 60;

struct Tally
{
    int onTime = 0, late = 0, missed = 0;
};

// The due moments (item number -> ms) judged by the site's first placement of each item.
Tally judge(const std::map<QString, qint64> &dueMs, const std::map<QString, qint64> &firstUs)
{
    Tally t;
    for (const auto &[n, due] : dueMs) {
        const auto found = firstUs.find(n);
        if (found == firstUs.end())
            ++t.missed;
        else if (found->second >= due * 1000 && found->second < (due + 1000) * 1000)
            ++t.onTime;
        else
            ++t.late;
    }
    return t;
}

// The main thread's gaps between turns while it runs, seen by a quick precise timer: each gap with the
// moment it ended, so that the longest within any stretch (a check) can be told apart.
struct GapMeter
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    std::vector<std::pair<qint64, qint64>> gaps; // (ended at, length), ms since start()

    GapMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { tick(); });
    }
    void start()
    {
        clock.start();
        lastTick = 0;
        timer.start();
    }
    void stop()
    {
        tick();
        timer.stop();
    }
    qint64 nowMs() const { return clock.elapsed(); }
    // The longest gap that overlaps [fromMs, toMs]: work done as a stretch ends (what it lets go of) counts
    // with it.
    qint64 longestWithin(qint64 fromMs, qint64 toMs) const
    {
        qint64 longest = 0;
        for (const auto &[endedAt, length] : gaps)
            if (endedAt > fromMs && endedAt - length < toMs)
                longest = qMax(longest, length);
        return longest;
    }

private:
    void tick()
    {
        const qint64 now = clock.elapsed();
        gaps.emplace_back(now, now - lastTick);
        lastTick = now;
    }
};

// Small mails that are not requests, numbered from `from` on, into dovecot's Maildir.
void deliverSmall(Pop3Peer &peer, int from, int count)
{
    for (int k = from; k < from + count; ++k)
        peer.deliver(QStringLiteral("From: someone%1@else.test\r\nTo: %2\r\nSubject: Newsletter %1\r\n"
                                    "Message-ID: <news%1@else.test>\r\n\r\nHello %1.\r\n")
                         .arg(k)
                         .arg(kAccount)
                         .toUtf8());
}

// The mailbox written straight into dovecot's Maildir before it starts: `mails` small mails that are not
// requests, then `bigMails` mails with the request subject of about `bigBytes` each, from an address no
// member lists and with a wrong remote password.
void fillMailbox(Pop3Peer &peer, int mails, int bigMails, qsizetype bigBytes)
{
    for (const char *sub : {"/new", "/cur", "/tmp"})
        QDir().mkpath(peer.maildir() + QLatin1String(sub));
    deliverSmall(peer, 0, mails);
    QByteArray filler;
    const QByteArray line = QByteArray(74, 'x') + "\r\n";
    while (filler.size() < bigBytes)
        filler += line;
    for (int k = 0; k < bigMails; ++k)
        peer.deliver(QStringLiteral("From: Stranger <stranger%1@else.test>\r\nTo: %2\r\nSubject: %3\r\nMessage-ID: <big%1@else.test>\r\n\r\n"
                                    "Pass: not-the-password\r\nUser: bob\r\n")
                         .arg(k)
                         .arg(kAccount, kSubject)
                         .toUtf8()
                     + filler + "End:\r\n");
}

// A seen list of `entries` mails at path, in the form the program writes it: "<number> <identifier>" lines
// (identifiers as long as dovecot's), then the empty line.
bool writeSeenList(const QString &path, int entries)
{
    QByteArray text;
    text.reserve(qsizetype(entries) * 36 + 2);
    for (int k = 1; k <= entries; ++k)
        text += QByteArray::number(k) + ' ' + QByteArray::number(k, 16).rightJustified(8, '0') + "5f3c2a1b9d8e7f60\r\n";
    text += "\r\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Has dovecot read the new mailbox once (it indexes every mail at the first session), so that the
// program's check meets a box as a server that has held it for a while serves it. Before the measured
// phase; waits here are the bench's own.
bool warmMailbox(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(10000))
        return false;
    QByteArray got;
    const auto reply = [&s, &got](const QByteArray &command) {
        if (!command.isEmpty())
            s.write(command + "\r\n");
        QElapsedTimer t;
        t.start();
        while (!got.contains("\r\n") && t.elapsed() < 600000) {
            if (s.waitForReadyRead(1000))
                got += s.readAll();
        }
        const QByteArray first = got.left(got.indexOf("\r\n"));
        got.clear();
        return first.startsWith("+OK");
    };
    return reply({}) && reply("USER " + kAccount.toUtf8()) && reply("PASS " + kAccountPassword.toUtf8())
        && reply("STAT") && reply("QUIT");
}
} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const auto arg = [&args](int i, int fallback) { return args.size() > i ? args[i].toInt() : fallback; };
    const int count = arg(1, 24);
    const int perMoment = arg(2, 4);
    const int blockMs = arg(3, 1500);
    const int loadSnipes = arg(4, 8);
    const int mails = arg(5, 200000);
    const int bigMails = arg(6, 20);
    const int bigMb = arg(7, 15);
    const int newMails = arg(8, 100);
    const int seenEntries = arg(9, 500000);
    if (count < 1 || perMoment < 1 || blockMs < 100 || loadSnipes < 1 || mails < 0 || bigMails < 0 || bigMb < 1
        || newMails < 0 || seenEntries < 0) {
        std::fprintf(stderr, "usage: bench_stall [count>=1] [per_moment>=1] [block_ms>=100] [load_snipes>=1] "
                             "[mails>=0] [big_mails>=0] [big_mb>=1] [new_mails>=0] [seen>=0]\n"
                             "  snipes through main-thread blocks, then through loads (mail, clipboard), then a "
                             "second check with new mail, then a large seen list read at the start and at a "
                             "switch-on\n");
        return 2;
    }
    qputenv("TZ", "UTC");
    tzset();

    // The clipboard load needs an X display: one of the bench's own, outliving the application.
    Xvfb xvfb;
    if (!xvfb.start()) {
        std::fprintf(stderr, "bench: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    std::printf("stall under blocks (%d snipes, %d ms each), then under loads: mail (%d mails, %d request "
                "mails of %d MB), clipboard (hung owner taking it every 2 s); then a check finding %d new mails\n",
                count, blockMs, mails, bigMails, bigMb, newMails);
    std::fflush(stdout);

    // The mailbox, written and indexed before anything is measured.
    Pop3Peer peer;
    fillMailbox(peer, mails, bigMails, qsizetype(bigMb) * 1024 * 1024);
    if (!peer.start(kAccount, kAccountPassword) || !warmMailbox(peer.port)) {
        std::fprintf(stderr, "bench: dovecot did not start or serve the mailbox\n");
        return 1;
    }

    SandboxProcess site;
    if (!site.start())
        return 1;
    WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>> home;
    useSandboxProcess(home, site, kMember, kPassword);
    ItemList &items = home.items;
    items.Load_Auction_Items();

    // Blocks.
    const qint64 firstEndMs = (home.clock.nowMs() / 1000 + 14) * 1000;
    std::map<QString, qint64> dueBlocks;
    for (int k = 0; k < count; ++k) {
        const QString n = QString::number(4900000000LL + k);
        const qint64 endMs = firstEndMs + qint64(k / perMoment) * 1000;
        site.addAuction(n, endMs);
        items.append(sandboxSnipe(home, n, QStringLiteral("Bench item ") + n, endMs, kLead, kMember));
        dueBlocks[n] = endMs - kLead * 1000;
    }
    items.Save_Auction_Items(false);
    home.engine.scheduler().start();

    const qint64 firstDue = dueBlocks.begin()->second, lastDue = dueBlocks.rbegin()->second;
    BidPlacement &placement = home.engine.placement();
    const auto allArmed = [&] {
        for (const auto &[n, due] : dueBlocks)
            if (!placement.placementArmed(n, kMember))
                return false;
        return true;
    };
    if (!QCoro::waitFor(waitUntil(int(firstDue - 1500 - home.clock.nowMs()), allArmed)))
        std::fprintf(stderr, "bench: not every bid was armed in time\n");

    // From a second before the first due moment to a second after the last, the main thread is
    // blocked for block_ms at a time and turns for 20 ms between.
    QCoro::waitFor(waitUntil(int(firstDue - 1000 - home.clock.nowMs()), [] { return false; }));
    qint64 blocked = 0;
    while (home.clock.nowMs() < lastDue + 1000) {
        QElapsedTimer t;
        t.start();
        QThread::msleep(ulong(blockMs));
        blocked += t.elapsed();
        QCoro::waitFor(waitUntil(20, [] { return false; }));
    }

    const auto settled = [&items](const std::map<QString, qint64> &due) {
        return [&items, &due] {
            for (const auto &[n, d] : due) {
                const int i = items.indexOf(n, kMember);
                if (i && items[i].BidSecs > 0)
                    return false;
            }
            return true;
        };
    };
    QCoro::waitFor(waitUntil(20000, settled(dueBlocks)));

    // Loads: the remote control over the engine, with the account of the mailbox, and the clipboard watch
    // ticked each second as the window ticks it.
    {
        namespace R = Keys::Remote;
        IniFile &settings = home.settings;
        R::ActName.set(settings, kAccount);
        PasswordStore(home.paths, &settings).store(R::ActPass, kAccountPassword);
        R::ActPOP3Server.set(settings, QStringLiteral("127.0.0.1"));
        R::ActPOP3Port.set(settings, QString::number(peer.port));
        R::ActSMTPServer.set(settings, QStringLiteral("127.0.0.1"));
        R::ActSMTPPort.set(settings, QString::number(mailpeers::freePort()));
        R::AllowPlainAuth.set(settings, true);
        R::EnableRem.set(settings, true);
        R::RemSubject.set(settings, kSubject);
    }
    SmtpClient smtp{home.state};
    RemoteControl remote{home.state, items, home.adder, smtp};

    ClipboardOwner owner;
    if (!owner.start()) {
        std::fprintf(stderr, "bench: the clipboard owner did not take the clipboard\n");
        return 1;
    }
    ShellState shell;
    shell.AutoAddOn = true;
    ClipboardIntake intake{home.state, shell, home.port, home.adder};
    ClipboardWatch watch{intake, *QApplication::clipboard()};
    QTimer windowTick;
    windowTick.setInterval(1000);
    QObject::connect(&windowTick, &QTimer::timeout, &watch, &ClipboardWatch::tick);
    windowTick.start();

    // The load begins at t0; validations fall every 4 s from 4 s after it, their placements a minute later.
    const qint64 t0 = (home.clock.nowMs() / 1000 + 2) * 1000;
    std::map<QString, qint64> dueLoads;
    qint64 lastLoadEnd = 0;
    for (int k = 0; k < loadSnipes; ++k) {
        const QString n = QString::number(4910000000LL + k);
        const qint64 endMs = t0 + (4 + 4 * qint64(k) + kValidationAheadSecs) * 1000;
        site.addAuction(n, endMs);
        items.append(sandboxSnipe(home, n, QStringLiteral("Loaded item ") + n, endMs, kLead, kMember));
        dueLoads[n] = endMs - kLead * 1000;
        lastLoadEnd = endMs;
    }
    items.Save_Auction_Items(false);
    QCoro::waitFor(waitUntil(int(t0 - home.clock.nowMs()), [] { return false; }));

    GapMeter gaps;
    gaps.start();
    const int takes = int((lastLoadEnd - t0) / 2000) + 600;
    owner.command(QStringLiteral("every 2000 %1").arg(takes));
    bool checked = false;
    const qint64 firstCheckFrom = gaps.nowMs();
    qint64 firstCheckTo = -1;
    QCoro::connect(remote.runCheck(), &remote, [&checked, &gaps, &firstCheckTo] {
        checked = true;
        firstCheckTo = gaps.nowMs();
    });
    const auto loadsDone = [&checked, allLoadsSettled = settled(dueLoads)] { return checked && allLoadsSettled(); };
    const int loadDeadlineMs = int(lastLoadEnd + 20 * 60 * 1000 - home.clock.nowMs());
    if (!QCoro::waitFor(waitUntil(loadDeadlineMs, loadsDone)))
        std::fprintf(stderr, "bench: the check or the loaded snipes had not ended by the deadline\n");
    const qint64 loadsTo = gaps.nowMs();

    // The second check, the clipboard load still on. The mails are delivered by the bench on the main
    // thread, between turns measured on neither side of it.
    QCoro::waitFor(waitUntil(200, [] { return false; }));
    deliverSmall(peer, mails, newMails);
    QCoro::waitFor(waitUntil(200, [] { return false; }));
    checked = false;
    const qint64 secondCheckFrom = gaps.nowMs();
    qint64 secondCheckTo = -1;
    QCoro::connect(remote.runCheck(), &remote, [&checked, &gaps, &secondCheckTo] {
        checked = true;
        secondCheckTo = gaps.nowMs();
    });
    if (!QCoro::waitFor(waitUntil(20 * 60 * 1000, [&checked] { return checked; })))
        std::fprintf(stderr, "bench: the second check had not ended by the deadline\n");
    // A turn or two after it, so that what the check lets go of as it ends is measured with it.
    QCoro::waitFor(waitUntil(200, [] { return false; }));
    gaps.stop();
    windowTick.stop();
    home.engine.scheduler().stop();
    const qint64 firstCheckGap = firstCheckTo < 0 ? -1 : gaps.longestWithin(firstCheckFrom, firstCheckTo);
    const qint64 secondCheckGap = secondCheckTo < 0 ? -1 : gaps.longestWithin(secondCheckFrom, secondCheckTo);
    const qint64 maxGap = qMax(gaps.longestWithin(0, loadsTo), secondCheckGap);

    // The large seen list, read by a remote control of its own as the program starts (remote control on)
    // and as the user switches it on; from the call until the list is read, and a turn or two after it.
    qint64 seenStartGap = -1, seenSwitchGap = -1;
    if (!writeSeenList(home.paths.data(QStringLiteral("POPList.txt")), seenEntries)) {
        std::fprintf(stderr, "bench: the seen list could not be written\n");
    } else {
        GapMeter seenGaps;
        seenGaps.start();
        const auto readGap = [&](bool switchedOn) {
            Keys::Remote::EnableRem.set(home.settings, !switchedOn);
            RemoteControl reading{home.state, items, home.adder, smtp};
            if (switchedOn)
                reading.startPolling(); // off: nothing is read yet
            QCoro::waitFor(waitUntil(200, [] { return false; }));
            const qint64 from = seenGaps.nowMs();
            if (switchedOn)
                reading.EmailIcon_Click();
            else
                reading.startPolling();
            QCoro::waitFor(reading.seen().whenRead());
            QCoro::waitFor(waitUntil(200, [] { return false; }));
            if (reading.seen().uids().size() != seenEntries)
                std::fprintf(stderr, "bench: the seen list read holds %lld mails\n",
                             static_cast<long long>(reading.seen().uids().size()));
            return seenGaps.longestWithin(from, seenGaps.nowMs());
        };
        seenStartGap = readGap(false);
        seenSwitchGap = readGap(true);
        seenGaps.stop();
    }

    std::map<QString, qint64> firstUs;
    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        const QString n = o.value(QLatin1String("item")).toString();
        const qint64 at = qint64(o.value(QLatin1String("arrivalUs")).toDouble());
        if (!firstUs.count(n) || at < firstUs[n])
            firstUs[n] = at;
    }
    const Tally b = judge(dueBlocks, firstUs), l = judge(dueLoads, firstUs);
    std::printf("  blocks: snipes=%d placed_on_time=%d late=%d missed=%d\n", count, b.onTime, b.late, b.missed);
    const qint64 firstCheckMs = firstCheckTo < 0 ? -1 : firstCheckTo - firstCheckFrom;
    const qint64 secondCheckMs = secondCheckTo < 0 ? -1 : secondCheckTo - secondCheckFrom;
    std::printf("  loads: snipes=%d placed_on_time=%d late=%d missed=%d check_ms=%lld clipboard_requests=%d\n",
                loadSnipes, l.onTime, l.late, l.missed, static_cast<long long>(firstCheckMs), owner.requests());
    std::printf("  second check: new_mails=%d check_ms=%lld\n", newMails, static_cast<long long>(secondCheckMs));
    std::printf("  seen list: mails=%d start_gap_ms=%lld switch_on_gap_ms=%lld\n", seenEntries,
                static_cast<long long>(seenStartGap), static_cast<long long>(seenSwitchGap));
    std::printf("stall: snipes=%d blocked_ms=%lld placed_on_time=%d late=%d missed=%d max_gap_ms=%lld "
                "first_check_gap_ms=%lld second_check_gap_ms=%lld seen_start_gap_ms=%lld seen_switch_gap_ms=%lld\n",
                count + loadSnipes, static_cast<long long>(blocked), b.onTime + l.onTime, b.late + l.late,
                b.missed + l.missed, static_cast<long long>(maxGap), static_cast<long long>(firstCheckGap),
                static_cast<long long>(secondCheckGap), static_cast<long long>(seenStartGap),
                static_cast<long long>(seenSwitchGap));
    return 0;
}
