#pragma once
// A real window manager (openbox) on the test's own X display (support/Xvfb.h), started before the
// application connects, so that every window the test shows is framed with a title bar and borders as on
// a desktop. Ended with the test program.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class WindowManager
{
public:
    WindowManager() = default;
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    ~WindowManager()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_ready.empty())
            ::unlink(m_ready.c_str());
        if (!m_dir.empty())
            ::rmdir(m_dir.c_str());
    }

    // Starts openbox on $DISPLAY and returns once it manages the screen (false when it is not installed,
    // ends, or has not answered within the time given).
    bool start(int timeoutMs = 60000)
    {
        char dir[] = "/tmp/quillon-wm-XXXXXX";
        if (!::mkdtemp(dir))
            return false;
        m_dir = dir;
        m_ready = m_dir + "/ready";
        // openbox runs its start-up command once it has taken the screen over: the file it leaves is the
        // window manager's answer.
        const std::string startup = "touch " + m_ready;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        struct stat st;
        while (::stat(m_ready.c_str(), &st) != 0) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_ready;
};
