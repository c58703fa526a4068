// A clipboard owner for the tests that read the X CLIPBOARD selection. By default it never answers: it
// takes the selection and, for every request to hand its contents over, prints "request <target>" on
// its output and sends nothing back, like a program that hangs while it holds the clipboard. It prints
// "owner" each time it holds the selection and "lost" when another program takes it. Lines on its input:
//   take               take the selection again, hung (a new copy, as far as other programs can tell)
//   text <s>           take it with the text s, answered at once (UTF8_STRING, TEXT, STRING, TARGETS)
//   string <s>         the same, but a request for UTF8_STRING is refused: only STRING (Latin-1) answers
//   big <n> <said> <k> take it with a text of n bytes (n/5 times "€ab"), handed over in pieces of 64 KiB
//                      (INCR) announced as <said> bytes; after <k> pieces it stops answering (0: never)
//   every <ms> <n>     take the selection again every <ms> ms, as it is, <n> times
// Requests it answers are printed as well. The end of its input ends it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <unistd.h>

namespace {

constexpr size_t kPiece = 64 * 1024;

enum class Mode { Hung, Text, StringOnly, Big };

struct Owner
{
    Display *dpy = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, utf8 = 0, text = 0, incr = 0;
    Mode mode = Mode::Hung;
    std::string content;  // what it hands over
    long said = 0;        // the size an INCR transfer announces
    int stopAfter = 0;    // pieces of an INCR transfer before it hangs (0: never)

    // The INCR transfer under way (one at a time).
    Window incrTo = 0;
    Atom incrProperty = 0, incrType = 0;
    size_t incrSent = 0;
    int piecesSent = 0;

    bool take()
    {
        incrTo = 0;
        XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
        XSync(dpy, False);
        if (XGetSelectionOwner(dpy, clipboard) != window)
            return false;
        std::printf("owner\n");
        std::fflush(stdout);
        return true;
    }

    void answer(const XSelectionRequestEvent &request, Atom property)
    {
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = property;
        notify.xselection.time = request.time;
        XSendEvent(dpy, request.requestor, False, NoEventMask, &notify);
        XFlush(dpy);
    }

    void request(const XSelectionRequestEvent &request)
    {
        char *name = XGetAtomName(dpy, request.target);
        std::printf("request %s\n", name ? name : "?");
        std::fflush(stdout);
        if (name)
            XFree(name);
        if (mode == Mode::Hung)
            return; // no SelectionNotify is ever sent: the requester waits in vain
        const Atom property = request.property != None ? request.property : request.target;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8, text, XA_STRING};
            const int first = mode == Mode::StringOnly ? 3 : 0;
            XChangeProperty(dpy, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(offered + first), first ? 1 : 4);
            answer(request, property);
            return;
        }
        Atom type = None;
        if (request.target == XA_STRING)
            type = XA_STRING;
        else if ((request.target == utf8 || request.target == text) && mode != Mode::StringOnly)
            type = utf8;
        if (type == None) {
            answer(request, None);
            return;
        }
        if (mode == Mode::Big) {
            // Pieces go out as the requester deletes the property: it must be watched.
            XSelectInput(dpy, request.requestor, PropertyChangeMask);
            const long size = said;
            XChangeProperty(dpy, request.requestor, property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&size), 1);
            incrTo = request.requestor;
            incrProperty = property;
            incrType = type;
            incrSent = 0;
            piecesSent = 0;
            answer(request, property);
            return;
        }
        std::string bytes = content;
        if (type == XA_STRING) {
            // UTF-8 to Latin-1 for the characters it has.
            std::string latin;
            for (size_t i = 0; i < bytes.size(); ++i) {
                const auto c = static_cast<unsigned char>(bytes[i]);
                if (c < 0x80) {
                    latin += char(c);
                } else if ((c & 0xe0) == 0xc0 && i + 1 < bytes.size()) {
                    latin += char(((c & 0x1f) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3f));
                    ++i;
                }
            }
            bytes = latin;
        }
        XChangeProperty(dpy, request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()));
        answer(request, property);
    }

    // The requester deleted the property: the next piece, or the empty one that ends the transfer.
    void propertyDeleted(const XPropertyEvent &event)
    {
        if (incrTo == 0 || event.window != incrTo || event.atom != incrProperty || event.state != PropertyDelete)
            return;
        if (stopAfter > 0 && piecesSent >= stopAfter)
            return; // hangs halfway
        const size_t n = std::min(kPiece, content.size() - incrSent);
        XChangeProperty(dpy, incrTo, incrProperty, incrType, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(content.data() + incrSent), int(n));
        XFlush(dpy);
        incrSent += n;
        ++piecesSent;
        if (n == 0) {
            XSelectInput(dpy, incrTo, NoEventMask);
            incrTo = 0;
        }
    }

    // One line of its input; false when it could not take the selection.
    bool command(const std::string &line)
    {
        const size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (verb == "take") {
            mode = Mode::Hung;
        } else if (verb == "text" || verb == "string") {
            mode = verb == "text" ? Mode::Text : Mode::StringOnly;
            content = rest;
        } else if (verb == "big") {
            unsigned long n = 0, announced = 0;
            int pieces = 0;
            if (std::sscanf(rest.c_str(), "%lu %lu %d", &n, &announced, &pieces) != 3)
                return true;
            mode = Mode::Big;
            content.clear();
            for (unsigned long i = 0; i + 5 <= n; i += 5)
                content += "\xe2\x82\xac" "ab";
            said = long(announced);
            stopAfter = pieces;
        } else {
            return true;
        }
        return take();
    }
};

int ignoreXErrors(Display *, XErrorEvent *)
{
    // A requester that gave up and destroyed its window: nothing to do.
    return 0;
}

} // namespace

int main()
{
    Owner owner;
    owner.dpy = XOpenDisplay(nullptr);
    if (!owner.dpy) {
        std::fprintf(stderr, "hung_clipboard_owner: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    Display *dpy = owner.dpy;
    owner.window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    owner.clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    owner.targets = XInternAtom(dpy, "TARGETS", False);
    owner.utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    owner.text = XInternAtom(dpy, "TEXT", False);
    owner.incr = XInternAtom(dpy, "INCR", False);
    if (!owner.take())
        return 1;

    using Steady = std::chrono::steady_clock;
    std::chrono::milliseconds every{0};
    long takesLeft = 0;
    Steady::time_point nextTake{};
    const int xfd = ConnectionNumber(dpy);
    char line[256];
    size_t filled = 0;
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == SelectionRequest) {
                owner.request(event.xselectionrequest);
            } else if (event.type == PropertyNotify) {
                owner.propertyDeleted(event.xproperty);
            } else if (event.type == SelectionClear) {
                std::printf("lost\n");
                std::fflush(stdout);
            }
        }
        if (takesLeft > 0 && Steady::now() >= nextTake) {
            if (!owner.take())
                return 1;
            --takesLeft;
            nextTake = Steady::now() + every;
            continue;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(xfd, &fds);
        FD_SET(STDIN_FILENO, &fds);
        timeval wait{};
        timeval *timeout = nullptr;
        if (takesLeft > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(nextTake - Steady::now());
            const long us = std::max<long>(0, long(left.count()));
            wait.tv_sec = us / 1000000;
            wait.tv_usec = us % 1000000;
            timeout = &wait;
        }
        if (select(xfd + 1, &fds, nullptr, nullptr, timeout) < 0)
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
                const std::string text(line);
                long ms = 0, times = 0;
                if (std::sscanf(text.c_str(), "every %ld %ld", &ms, &times) == 2) {
                    every = std::chrono::milliseconds(ms);
                    takesLeft = ms > 0 ? times : 0;
                    nextTake = Steady::now() + every;
                } else if (!owner.command(text)) {
                    return 1;
                }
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
