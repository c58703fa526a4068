#include "shell/X11ClipboardReader.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using ReaderClock = std::chrono::steady_clock;

// xcb hands out replies and events in memory the caller frees.
struct FreeXcbReply
{
    void operator()(void *p) const { std::free(p); }
};
using XcbEvent = std::unique_ptr<xcb_generic_event_t, FreeXcbReply>;
using XcbPropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeXcbReply>;

// The small window a read's answer is put on, one per read: whatever an owner still sends for a read
// given up goes to a window that is gone.
class ReadWindow
{
public:
    ReadWindow(xcb_connection_t *connection, xcb_window_t root)
        : m_connection(connection), m_id(xcb_generate_id(connection))
    {
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, 0, m_id, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    ~ReadWindow()
    {
        xcb_destroy_window(m_connection, m_id);
        xcb_flush(m_connection);
    }
    ReadWindow(const ReadWindow &) = delete;
    ReadWindow &operator=(const ReadWindow &) = delete;
    xcb_window_t id() const { return m_id; }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_id;
};

} // namespace

// The reader's connection and thread. The thread reads when a read is wanted and sleeps otherwise; the
// serial of the read wanted and the read done are the values the two threads share (with the stop and
// the wake-up).
class X11ClipboardReader::Session
{
public:
    struct Done
    {
        quint64 serial;
        Outcome outcome;
        QString text;
    };

    Session(X11ClipboardReader &reader, const QByteArray &display, Limits limits)
        : m_reader(reader), m_limits(limits)
    {
        int screen = 0;
        m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screen && screens.rem > 1; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        m_clipboard = atom("CLIPBOARD");
        m_utf8 = atom("UTF8_STRING");
        m_text = atom("TEXT");
        m_incr = atom("INCR");
        m_property = atom("QUILLON_CLIPBOARD");
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0 || !m_clipboard || !m_utf8 || !m_text || !m_incr || !m_property) {
            disconnect();
            return;
        }
        m_thread = std::thread([this] { run(); });
    }
    ~Session()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            wake();
            m_thread.join();
        }
        disconnect();
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool connected() const { return m_connection != nullptr; }

    void want(quint64 serial)
    {
        m_wanted = serial;
        wake();
    }

    // The latest read done since the last call, if any.
    std::optional<Done> takeDone()
    {
        const std::lock_guard lock(m_doneLock);
        return std::exchange(m_done, std::nullopt);
    }

private:
    struct Result
    {
        Outcome outcome;
        QString text;
    };
    enum class Waited { Event, TimedOut, Overtaken, Broken };

    void disconnect()
    {
        if (m_wake >= 0)
            ::close(m_wake);
        m_wake = -1;
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    xcb_atom_t atom(const char *name)
    {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, FreeXcbReply> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    }

    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    void run()
    {
        quint64 served = 0;
        while (!m_stop) {
            const quint64 wanted = m_wanted;
            if (wanted == served) {
                pollfd sleeping{m_wake, POLLIN, 0};
                ::poll(&sleeping, 1, -1);
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
                continue;
            }
            served = wanted;
            std::optional<Result> result = readOnce(wanted);
            if (!result)
                continue; // overtaken by a newer read, or the reader is going
            // The text crosses under a lock of the reader's own; the queued call only wakes the thread the
            // reader lives on. Qt's locks are invisible to ThreadSanitizer (the library is not built for
            // it), so a text carried by the queued call alone shows as a race. A newer read replaces one
            // not yet taken: only the latest read asked for is handed over anyway.
            {
                const std::lock_guard lock(m_doneLock);
                m_done = Done{wanted, result->outcome, std::move(result->text)};
            }
            QMetaObject::invokeMethod(&m_reader, "takeDone", Qt::QueuedConnection);
        }
    }

    // The next event, once there is one before the deadline; a newer read wanted, the reader going or
    // the connection breaking ends the wait as well.
    Waited nextEvent(ReaderClock::time_point deadline, quint64 serial, XcbEvent &event)
    {
        for (;;) {
            if (m_stop || m_wanted != serial)
                return Waited::Overtaken;
            event.reset(xcb_poll_for_event(m_connection));
            if (event)
                return Waited::Event;
            if (xcb_connection_has_error(m_connection))
                return Waited::Broken;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ReaderClock::now());
            if (left.count() <= 0)
                return Waited::TimedOut;
            pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wake, POLLIN, 0}};
            ::poll(fds, 2, int(std::min<qint64>(left.count(), 60000)));
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
            }
        }
    }

    static std::optional<Result> giveUp(Waited waited)
    {
        switch (waited) {
        case Waited::TimedOut:
            return Result{Outcome::NoAnswer, {}};
        case Waited::Broken:
            return Result{Outcome::Failed, {}};
        case Waited::Overtaken:
        case Waited::Event:
            break;
        }
        return std::nullopt;
    }

    ReaderClock::time_point answerDeadline(ReaderClock::time_point readDeadline) const
    {
        return std::min(ReaderClock::now() + std::chrono::milliseconds(m_limits.answerMs), readDeadline);
    }

    XcbPropertyReply property(xcb_window_t window, bool remove, qsizetype maxBytes)
    {
        // In units of 32 bits, one more than the bytes allowed: a longer value shows as bytes left over.
        const auto units = uint32_t(std::max<qsizetype>(maxBytes, 0) / 4 + 1);
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, remove, window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, units);
        return XcbPropertyReply(xcb_get_property_reply(m_connection, cookie, nullptr));
    }

    QString decoded(xcb_atom_t type, const QByteArray &bytes) const
    {
        // STRING is Latin-1; UTF8_STRING, and what an owner answers for TEXT, is read as UTF-8.
        return type == XCB_ATOM_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }

    std::optional<Result> readOnce(quint64 serial)
    {
        const auto readDeadline = ReaderClock::now() + std::chrono::milliseconds(m_limits.readMs);
        const ReadWindow window(m_connection, m_root);
        // UTF8_STRING first; an owner that refuses it is asked for STRING, then TEXT. One that doesn't
        // answer is not asked again: that would only double the wait.
        for (const xcb_atom_t form : {m_utf8, xcb_atom_t(XCB_ATOM_STRING), m_text}) {
            xcb_convert_selection(m_connection, window.id(), m_clipboard, form, m_property, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
            const ReaderClock::time_point deadline = answerDeadline(readDeadline);
            xcb_atom_t answered = XCB_NONE;
            for (;;) {
                XcbEvent event;
                const Waited waited = nextEvent(deadline, serial, event);
                if (waited != Waited::Event)
                    return giveUp(waited);
                if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    continue;
                const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event.get());
                if (notify->requestor != window.id() || notify->selection != m_clipboard || notify->target != form)
                    continue;
                answered = notify->property;
                break;
            }
            if (answered == XCB_NONE)
                continue; // not in this form (or nobody holds the clipboard)
            return take(window.id(), serial, readDeadline);
        }
        return Result{Outcome::NoText, {}};
    }

    // The answer is in the property: the text, or the start of a transfer in pieces.
    std::optional<Result> take(xcb_window_t window, quint64 serial, ReaderClock::time_point readDeadline)
    {
        const XcbPropertyReply reply = property(window, false, m_limits.maxBytes);
        if (!reply)
            return Result{Outcome::Failed, {}};
        if (reply->type == m_incr)
            return takeInPieces(window, *reply, serial, readDeadline);
        if (reply->type == XCB_NONE || reply->format != 8)
            return Result{Outcome::NoText, {}};
        const int length = xcb_get_property_value_length(reply.get());
        if (reply->bytes_after > 0 || length > m_limits.maxBytes)
            return Result{Outcome::TooLarge, {}};
        const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        return Result{Outcome::Read, decoded(reply->type, bytes)};
    }

    // The owner puts one piece at a time into the property; deleting the property asks for the next, and an
    // empty piece ends the text. A text over the cap is refused as soon as it shows (by the size the owner
    // announces, or by the pieces), and so is a transfer that stalls; the read's window goes, and with it
    // the transfer.
    std::optional<Result> takeInPieces(xcb_window_t window, const xcb_get_property_reply_t &start, quint64 serial,
                                       ReaderClock::time_point readDeadline)
    {
        if (start.format == 32 && xcb_get_property_value_length(&start) >= 4) {
            const uint32_t announced = *static_cast<const uint32_t *>(xcb_get_property_value(&start));
            if (qint64(announced) > qint64(m_limits.maxBytes))
                return Result{Outcome::TooLarge, {}};
        }
        QByteArray bytes;
        xcb_atom_t type = XCB_NONE;
        xcb_delete_property(m_connection, window, m_property);
        xcb_flush(m_connection);
        for (;;) {
            const ReaderClock::time_point deadline = answerDeadline(readDeadline);
            for (;;) {
                XcbEvent event;
                const Waited waited = nextEvent(deadline, serial, event);
                if (waited != Waited::Event)
                    return giveUp(waited);
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    continue;
                const auto *changed = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
                if (changed->window == window && changed->atom == m_property &&
                    changed->state == XCB_PROPERTY_NEW_VALUE)
                    break;
            }
            // Taking the piece deletes the property, which asks for the next one.
            const XcbPropertyReply piece = property(window, true, m_limits.maxBytes - bytes.size());
            if (!piece)
                return Result{Outcome::Failed, {}};
            const int length = xcb_get_property_value_length(piece.get());
            if (length == 0)
                break;
            if (piece->format != 8)
                return Result{Outcome::NoText, {}};
            if (piece->bytes_after > 0 || bytes.size() + length > m_limits.maxBytes)
                return Result{Outcome::TooLarge, {}};
            bytes.append(static_cast<const char *>(xcb_get_property_value(piece.get())), length);
            type = piece->type;
        }
        return Result{Outcome::Read, decoded(type, bytes)};
    }

    X11ClipboardReader &m_reader;
    const Limits m_limits;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_utf8 = XCB_NONE;
    xcb_atom_t m_text = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_property = XCB_NONE;
    int m_wake = -1;
    std::atomic<quint64> m_wanted{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_doneLock;
    std::optional<Done> m_done;
    std::thread m_thread;
};

X11ClipboardReader::X11ClipboardReader(QObject *parent) : X11ClipboardReader({}, Limits(), parent)
{
}

X11ClipboardReader::X11ClipboardReader(const QByteArray &display, Limits limits, QObject *parent)
    : QObject(parent), m_session(std::make_unique<Session>(*this, display, limits))
{
}

// The thread ends (and hands over nothing more) before the reader goes; what it posted goes with it.
X11ClipboardReader::~X11ClipboardReader() = default;

bool X11ClipboardReader::isConnected() const
{
    return m_session->connected();
}

void X11ClipboardReader::read()
{
    const quint64 serial = ++m_asked;
    if (m_session->connected()) {
        m_session->want(serial);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, serial] { handOver(serial, QString(), Outcome::Failed); }, Qt::QueuedConnection);
}

void X11ClipboardReader::drop()
{
    m_forgotten = m_asked;
}

void X11ClipboardReader::takeDone()
{
    if (std::optional<Session::Done> done = m_session->takeDone())
        handOver(done->serial, done->text, done->outcome);
}

void X11ClipboardReader::handOver(quint64 serial, const QString &text, Outcome outcome)
{
    if (serial != m_asked || serial <= m_forgotten)
        return;
    emit textRead(text, outcome);
}
