#include "shell/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// What a signal handler may reach: set once, before the handlers are installed, and never freed (a
// handler can run on any thread until the process ends). Not otherwise state of the program.
int g_endPipe[2] = {-1, -1};
std::atomic<int> g_endSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onEndSignal(int number)
{
    const int savedErrno = errno;
    int none = 0;
    if (!g_endSignal.compare_exchange_strong(none, number)) {
        // The second: the default action (the end of the process) as soon as this handler returns,
        // which unblocks the signal.
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(number, &byDefault, nullptr);
        raise(number);
    } else {
        const char byte = char(number);
        // Never blocks (the pipe is non-blocking); a full pipe already holds the news.
        [[maybe_unused]] const ssize_t written = write(g_endPipe[1], &byte, 1);
    }
    errno = savedErrno;
}

bool makeEndPipe()
{
    if (g_endPipe[0] >= 0)
        return true;
    return pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}
} // namespace

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
    if (!makeEndPipe()) {
        // Without the pipe the signals keep their default action: the process ends at once, as before.
        g_endPipe[0] = g_endPipe[1] = -1;
        return;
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

EndSignals::~EndSignals() = default;

int EndSignals::received()
{
    return g_endSignal.load();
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
