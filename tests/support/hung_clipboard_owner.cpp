// A clipboard owner that never answers: it takes the X CLIPBOARD selection and, for every request to
// hand its contents over, prints "request <target>" on its output and sends nothing back, like a program
// that hangs while it holds the clipboard. It prints "owner" each time it holds the selection; a line
// "take" on its input makes it take the selection again (a new copy, as far as other programs can tell);
// the end of its input ends it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

namespace {

bool takeClipboard(Display *dpy, Window window, Atom clipboard)
{
    XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
    XSync(dpy, False);
    if (XGetSelectionOwner(dpy, clipboard) != window)
        return false;
    std::printf("owner\n");
    std::fflush(stdout);
    return true;
}

} // namespace

int main()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "hung_clipboard_owner: no display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    if (!takeClipboard(dpy, window, clipboard))
        return 1;

    const int xfd = ConnectionNumber(dpy);
    char line[256];
    size_t filled = 0;
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == SelectionRequest) {
                char *target = XGetAtomName(dpy, event.xselectionrequest.target);
                std::printf("request %s\n", target ? target : "?");
                std::fflush(stdout);
                if (target)
                    XFree(target);
                // No SelectionNotify is ever sent: the requester waits in vain.
            } else if (event.type == SelectionClear) {
                std::printf("lost\n");
                std::fflush(stdout);
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(xfd, &fds);
        FD_SET(STDIN_FILENO, &fds);
        if (select(xfd + 1, &fds, nullptr, nullptr, nullptr) < 0)
            return 1;
        if (FD_ISSET(STDIN_FILENO, &fds)) {
            const ssize_t n = read(STDIN_FILENO, line + filled, sizeof line - 1 - filled);
            if (n <= 0)
                break;
            filled += size_t(n);
            line[filled] = '\0';
            char *eol = nullptr;
            while ((eol = std::strchr(line, '\n')) != nullptr) {
                *eol = '\0';
                if (std::strcmp(line, "take") == 0 && !takeClipboard(dpy, window, clipboard))
                    return 1;
                const size_t rest = filled - size_t(eol + 1 - line);
                std::memmove(line, eol + 1, rest + 1);
                filled = rest;
            }
            if (filled == sizeof line - 1)
                filled = 0;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
