#pragma once
// An X display of a test's own (Xvfb), started before the application connects to it and ended with the
// test program. Whatever GL driver a GL context on it loads stays loaded to the program's end, as every
// library a test program loads does (tests/support/LibrariesStayLoaded.cpp, linked into each).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class Xvfb
{
public:
    Xvfb() = default;
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Starts it with a screen of the size given and points DISPLAY at it.
    bool start(const char *screen = "640x480x24")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                     screen, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes the number and its newline apart, and dies if the pipe is gone before the second
        // write: read up to the newline before closing.
        char display[32] = {};
        size_t got = 0;
        while (m_pid > 0 && got < sizeof display - 1 && !std::memchr(display, '\n', got)) {
            const ssize_t n = ::read(fds[0], display + got, sizeof display - 1 - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ::close(fds[0]);
        if (!std::memchr(display, '\n', got))
            return false;
        display[std::strcspn(display, "\n")] = '\0';
        ::setenv("DISPLAY", (std::string(":") + display).c_str(), 1);
        return true;
    }

private:
    pid_t m_pid = -1;
};
