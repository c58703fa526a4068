// The minimal client of bench/snipe: the least a program can do to have a request arrive at its
// moment, as a process of its own. For each due moment it opens a connection OpenAheadMs before,
// sleeps to the moment with clock_nanosleep (absolute, on the wall clock the moments are given in),
// writes the whole request in one call, then reads the answer and closes. Nothing else runs in it.
//
// Usage: bench-snipe-client PORT PLAN
// PLAN holds the sends in time order, each "<due ms since the epoch> <length>\n" and then that many
// bytes of request. Sends with the same due moment go out together, each on its own connection.
// Output: "written US" for each request written (microseconds from its moment to the write's return),
// then "sent N missed M" (missed: the moment was already past or no connection could be opened).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long long OpenAheadMs = 300;

struct Send
{
    long long dueMs = 0;
    std::string bytes;
};

long long wallUs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

long long wallMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepUntilMs(long long ms)
{
    timespec at{};
    at.tv_sec = static_cast<time_t>(ms / 1000);
    at.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

int openConnection(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the answer to its end (by its Content-Length, else until the site closes), so the site never
// writes to a closed connection.
void readAnswer(int fd)
{
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string in;
    char buf[8192];
    size_t total = std::string::npos;
    while (total == std::string::npos || in.size() < total) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.append(buf, static_cast<size_t>(n));
        const size_t headEnd = in.find("\r\n\r\n");
        if (total == std::string::npos && headEnd != std::string::npos) {
            const size_t at = in.find("\r\nContent-Length:");
            if (at != std::string::npos && at < headEnd)
                total = headEnd + 4 + std::strtoull(in.c_str() + at + 17, nullptr, 10);
        }
    }
}

bool readPlan(const char *path, std::vector<Send> &sends)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Send s;
    size_t length = 0;
    while (in >> s.dueMs >> length) {
        in.get(); // the line's end
        s.bytes.assign(length, '\0');
        if (!in.read(s.bytes.data(), static_cast<std::streamsize>(length)))
            return false;
        sends.push_back(s);
    }
    return in.eof();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-snipe-client PORT PLAN\n");
        return 2;
    }
    const unsigned short port = static_cast<unsigned short>(std::atoi(argv[1]));
    std::vector<Send> sends;
    if (port == 0 || !readPlan(argv[2], sends)) {
        std::fprintf(stderr, "bench-snipe-client: cannot read the plan %s\n", argv[2]);
        return 2;
    }

    int sent = 0, missed = 0;
    std::vector<long long> written; // each send's return, microseconds after its moment
    size_t k = 0;
    while (k < sends.size()) {
        const long long due = sends[k].dueMs;
        if (due - OpenAheadMs > wallMs())
            sleepUntilMs(due - OpenAheadMs);
        std::vector<std::pair<int, const std::string *>> batch;
        for (; k < sends.size() && sends[k].dueMs == due; ++k) {
            const int fd = wallMs() < due ? openConnection(port) : -1;
            if (fd < 0)
                ++missed;
            else
                batch.emplace_back(fd, &sends[k].bytes);
        }
        if (batch.empty())
            continue;
        sleepUntilMs(due);
        for (const auto &[fd, bytes] : batch) {
            if (::send(fd, bytes->data(), bytes->size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes->size())) {
                ++missed;
                continue;
            }
            ++sent;
            written.push_back(wallUs() - due * 1000);
        }
        for (const auto &[fd, bytes] : batch) {
            readAnswer(fd);
            ::close(fd);
        }
    }
    for (const long long us : written)
        std::printf("written %lld\n", us);
    std::printf("sent %d missed %d\n", sent, missed);
    return 0;
}
