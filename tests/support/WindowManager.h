#pragma once
// A real window manager (openbox, or IceWM) on the test's own X display (support/Xvfb.h), started before
// the application connects, so that every window the test shows is framed with a title bar and borders as
// on a desktop. Ended with the test program, or by stop() to start another.
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
    ~WindowManager() { stop(); }

    // The window managers the tests run under. IceWM keeps a window where it asks to stand, where openbox
    // pulls a new dialog onto the screen itself, and has a task bar along the bottom whose strip it keeps
    // free.
    enum Kind { Openbox, IceWM };

    // Starts the window manager on $DISPLAY and returns once it manages the screen (false when it is not
    // installed, ends, or has not answered within the time given).
    bool start(Kind kind = Openbox, int timeoutMs = 60000)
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
            if (kind == Openbox)
                ::execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char *>(nullptr));
            else
                ::execlp("icewm", "icewm", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0)
            return false;
        running() = m_pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!(kind == Openbox ? startupRan() : announced("IceWM"))) {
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

    // Ends the window manager; the windows stay, unframed, until another one takes them over.
    void stop()
    {
        if (m_pid > 0) {
            if (running() == m_pid)
                running() = -1;
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (!m_ready.empty())
            ::unlink(m_ready.c_str());
        if (!m_dir.empty())
            ::rmdir(m_dir.c_str());
        m_ready.clear();
        m_dir.clear();
    }

    // Holds the window manager started last still, or lets it go on: what the X server tells it waits
    // meanwhile, as for one that a busy machine gives no time. What it reads once let go comes in the
    // order it came. False when none runs.
    static bool holdStill(bool still)
    {
        return running() > 0 && ::kill(running(), still ? SIGSTOP : SIGCONT) == 0;
    }

private:
    static pid_t &running()
    {
        static pid_t pid = -1;
        return pid;
    }

    bool startupRan() const
    {
        struct stat st;
        return ::stat(m_ready.c_str(), &st) == 0;
    }

    // A window manager that has taken the screen over names its check window on the root window, and
    // gives that window its own name (one that has ended may leave its own behind).
    static bool announced(const char *wmName)
    {
        xcb_connection_t *x = xcb_connect(nullptr, nullptr);
        bool named = false;
        if (!xcb_connection_has_error(x)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
            const auto read = [x](xcb_window_t w, const char *name, xcb_atom_t type) {
                std::string value;
                xcb_intern_atom_reply_t *atom =
                    xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
                if (atom) {
                    xcb_get_property_reply_t *reply =
                        xcb_get_property_reply(x, xcb_get_property(x, 0, w, atom->atom, type, 0, 64), nullptr);
                    if (reply)
                        value.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                                     size_t(xcb_get_property_value_length(reply)));
                    std::free(reply);
                }
                std::free(atom);
                return value;
            };
            const std::string check = read(root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
            if (check.size() == sizeof(xcb_window_t)) {
                xcb_window_t w;
                std::memcpy(&w, check.data(), sizeof w);
                const char utf8[] = "UTF8_STRING";
                xcb_intern_atom_reply_t *type = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof utf8 - 1, utf8), nullptr);
                if (type)
                    named = read(w, "_NET_WM_NAME", type->atom).rfind(wmName, 0) == 0;
                std::free(type);
            }
        }
        xcb_disconnect(x);
        return named;
    }

    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_ready;
};
