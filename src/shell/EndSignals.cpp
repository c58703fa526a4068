#include "shell/EndSignals.h"

#include "common/Aside.h"
#include "common/Clock.h"
#include "common/GeneralDateForm.h"
#include "common/Win1252.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

const QString EndSignals::DeadlineLog =
    QStringLiteral("Program Ended At The Exit Deadline (%1 s) - Anything Not Yet Saved Is Lost").arg(EndSignals::ExitDeadline.count());

namespace {
// What a signal handler may reach: set once, before the handlers are installed, and never freed (a
// handler can run on any thread until the process ends). Not otherwise state of the program.
int g_endPipe[2] = {-1, -1};
// To the deadline's thread: kArm starts the count.
int g_deadlinePipe[2] = {-1, -1};
std::atomic<int> g_endSignal{0};
// Every signal received so far, one bit each.
std::atomic<unsigned> g_received{0};
// When the first signal came, on the monotonic clock (0 until its handler has noted it).
std::atomic<long long> g_firstAtNs{0};
// When the exit's deadline began to count, on the monotonic clock (0 while it doesn't).
std::atomic<long long> g_armedAtNs{0};
// The program clock for the deadline's line: its time less the boot clock's (CLOCK_BOOTTIME, the steady
// clock it runs on once set), or SystemTime while it is the system time. Written on the main thread as
// the clock is set, read by the deadline's thread.
constexpr long long SystemTime = LLONG_MIN;
std::atomic<long long> g_programBaseNs{SystemTime};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler needs a lock-free set");
static_assert(std::atomic<long long>::is_always_lock_free, "the handler needs a lock-free time");

long long readClockNs(clockid_t id)
{
    timespec now{};
    clock_gettime(id, &now);
    return (long long)now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

constexpr char kArm = 'A';
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
static_assert(SIGTERM < 32 && SIGHUP < 32 && SIGINT < 32, "one bit each in g_received");

// The deadline thread's own: made once and never freed, nothing in it ever destroyed (the thread is
// never joined: it may fire after main() has returned and the static destructors, Qt's among them, have
// run). Its line is bytes, made ready while Qt stands; only the date is written as it fires.
struct DeadlineLine
{
    std::mutex mutex;
    char logPath[PATH_MAX] = {}; // encoded; "" for none
    char text[512] = {};         // " - " DeadlineLog CR LF, in the log's code page
    std::size_t textLength = 0;
    char said[512] = {};         // the error output's line
    std::size_t saidLength = 0;
    GeneralDateForm date;
};
DeadlineLine *g_deadline = nullptr;

// Copies bytes into a fixed array: all of them and true, or none and false.
bool copyInto(char *into, std::size_t room, std::size_t &length, const QByteArray &bytes)
{
    length = 0;
    if (std::size_t(bytes.size()) >= room)
        return false;
    std::memcpy(into, bytes.constData(), std::size_t(bytes.size()));
    into[bytes.size()] = '\0';
    length = std::size_t(bytes.size());
    return true;
}

long long monotonicNs()
{
    return readClockNs(CLOCK_MONOTONIC);
}

void noteProgramClock(const Clock &clock)
{
    g_programBaseNs.store(clock.isSet() ? clock.nowNs() - readClockNs(CLOCK_BOOTTIME) : SystemTime);
}

void writeTo(int fd, char byte)
{
    // Never blocks (the pipes are non-blocking); a full pipe already holds the news.
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
}

extern "C" void onEndSignal(int number)
{
    const int savedErrno = errno;
    const long long now = monotonicNs();
    const unsigned bit = 1u << unsigned(number);
    const bool repeat = (g_received.fetch_or(bit) & bit) != 0;
    int first = 0;
    if (g_endSignal.compare_exchange_strong(first, number)) {
        g_firstAtNs.store(now);
        long long notArmed = 0;
        g_armedAtNs.compare_exchange_strong(notArmed, now);
        writeTo(g_endPipe[1], char(number));
        writeTo(g_deadlinePipe[1], kArm);
    } else {
        // A first signal whose handler has not yet noted its time came just now.
        const long long firstAt = g_firstAtNs.load();
        const bool graceOver = firstAt != 0 && now - firstAt >= std::chrono::nanoseconds(EndSignals::Grace).count();
        if (repeat || graceOver) {
            // The default action (the end of the process) as soon as this handler returns, which
            // unblocks the signal.
            struct sigaction byDefault = {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            sigaction(number, &byDefault, nullptr);
            raise(number);
        }
        // Otherwise another kind within the grace (systemd's SIGHUP beside its SIGTERM): the exit under
        // way takes care of it.
    }
    errno = savedErrno;
}

[[noreturn]] void endAtDeadline()
{
    // Nothing but the bytes made ready and calls of the C library: what the process's end destroys (Qt's
    // strings, its locale and time zone data, the program's statics) may be gone by now. The moment is the
    // program clock's, as the log's other lines have it.
    const long long base = g_programBaseNs.load();
    const long long nowNs = base == SystemTime ? readClockNs(CLOCK_REALTIME) : base + readClockNs(CLOCK_BOOTTIME);
    const long long secondsNs = nowNs >= 0 ? nowNs / 1'000'000'000LL : -((-nowNs + 999'999'999LL) / 1'000'000'000LL);
    const time_t seconds = time_t(secondsNs);
    const int milliseconds = int((nowNs - secondsNs * 1'000'000'000LL) / 1'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char line[sizeof g_deadline->text + 1024];
    std::size_t length = 0;
    char path[sizeof g_deadline->logPath];
    char said[sizeof g_deadline->said];
    std::size_t saidLength = 0;
    {
        const std::lock_guard lock(g_deadline->mutex);
        length = g_deadline->date.write(local, milliseconds, line, sizeof line - g_deadline->textLength);
        std::memcpy(line + length, g_deadline->text, g_deadline->textLength);
        length += g_deadline->textLength;
        std::memcpy(path, g_deadline->logPath, sizeof path);
        std::memcpy(said, g_deadline->said, g_deadline->saidLength);
        saidLength = g_deadline->saidLength;
    }
    // Without waiting: a log that doesn't take the line now (a pipe nobody reads) may be what holds
    // the exit up.
    const int log = path[0] == '\0' ? -1 : open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (log >= 0) {
        [[maybe_unused]] const ssize_t written = write(log, line, length);
        close(log);
    }
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, said, saidLength);
    _exit(1);
}

// The deadline's thread: counts from the first kArm to ExitDeadline.
void watchExit()
{
    using Steady = std::chrono::steady_clock;
    bool counting = false;
    Steady::time_point due{};
    for (;;) {
        int timeoutMs = -1;
        if (counting) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Steady::now()).count();
            timeoutMs = int(std::max<long long>(0, left));
        }
        pollfd wait{g_deadlinePipe[0], POLLIN, 0};
        const int ready = poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return;
        if (ready == 0) {
            if (counting && Steady::now() >= due)
                endAtDeadline();
            continue;
        }
        char bytes[16];
        const ssize_t n = read(g_deadlinePipe[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kArm && !counting) {
                counting = true;
                due = Steady::now() + EndSignals::ExitDeadline;
            }
        }
    }
}

bool makePipes()
{
    if (g_endPipe[0] >= 0)
        return true;
    if (pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The reading end waits in poll(); only the writing end must never block.
    if (pipe2(g_deadlinePipe, O_CLOEXEC) != 0 || fcntl(g_deadlinePipe[1], F_SETFL, O_NONBLOCK) != 0) {
        close(g_endPipe[0]);
        close(g_endPipe[1]);
        g_endPipe[0] = g_endPipe[1] = -1;
        return false;
    }
    g_deadline = new DeadlineLine;
    std::thread(watchExit).detach();
    return true;
}
} // namespace

EndSignals::EndSignals(const QString &logPath, QObject *parent)
    : QObject(parent)
{
    if (!makePipes())
        return; // without the pipes the signals keep their default action: the process ends at once
    {
        // The deadline's line, ready before it can be needed.
        const QByteArray path = QFile::encodeName(logPath);
        const QByteArray text = " - " + Win1252::fromUnicode(DeadlineLog) + "\r\n";
        const QByteArray said = "quillon: " + DeadlineLog.toLocal8Bit() + '\n';
        const GeneralDateForm date = GeneralDateForm::of();
        const std::lock_guard lock(g_deadline->mutex);
        std::size_t pathLength = 0;
        // A path too long for the room is no path: the line goes to the error output alone.
        copyInto(g_deadline->logPath, sizeof g_deadline->logPath, pathLength, path);
        copyInto(g_deadline->text, sizeof g_deadline->text, g_deadline->textLength, text);
        copyInto(g_deadline->said, sizeof g_deadline->said, g_deadline->saidLength, said);
        g_deadline->date = date;
    }
    m_notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    // Calls the signal interrupts go on by themselves; the others of the set wait while one is handled.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndSignals)
        sigaddset(&action.sa_mask, number);
    for (const int number : kEndSignals)
        sigaction(number, &action, nullptr);
}

// The deadline goes on counting: the process has not ended yet.
EndSignals::~EndSignals() = default;

void EndSignals::followClock(Clock &clock)
{
    noteProgramClock(clock);
    clock.changed = noteProgramClock;
}

int EndSignals::received()
{
    return g_endSignal.load();
}

void EndSignals::startExitDeadline()
{
    if (g_deadlinePipe[1] < 0)
        return;
    long long notArmed = 0;
    g_armedAtNs.compare_exchange_strong(notArmed, monotonicNs());
    writeTo(g_deadlinePipe[1], kArm);
}

std::chrono::milliseconds EndSignals::exitTimeLeft()
{
    const long long armedAt = g_armedAtNs.load();
    if (armedAt == 0)
        return ExitDeadline;
    const auto passed = std::chrono::nanoseconds(monotonicNs() - armedAt);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ExitDeadline - passed);
    return std::max(left, std::chrono::milliseconds(0));
}

int EndSignals::endProcess(int status)
{
    if (abandonAsideThreads())
        return status;
    // What the run wrote is on disk; only what stdio still holds is to be written out.
    std::fflush(nullptr);
    _exit(status);
}

void EndSignals::readPipe()
{
    char bytes[16];
    while (read(g_endPipe[0], bytes, sizeof bytes) > 0) {
    }
    const int number = received();
    if (number == 0 || m_told)
        return;
    m_told = true;
    emit endRequested(number);
}
