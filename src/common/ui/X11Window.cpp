#include "common/ui/X11Window.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
struct FreeXcb
{
    void operator()(void *p) const { std::free(p); }
};
template <typename Reply> using XcbReply = std::unique_ptr<Reply, FreeXcb>;

// Qt's own connection to the X server: what is written here reaches the server before the map that
// Qt's show sends after it. None off X11.
xcb_connection_t *x11()
{
    const auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// The window's native window as it is now. The widget's own id (internalWinId) can still name one that
// the toolkit has made anew since (a change of the keep-on-top flag does so inside its show) and destroyed:
// read from the widget's QWindow at each call, and 0 while it has none (none is made here).
xcb_window_t nativeWindow(const QWidget *window)
{
    const QWindow *native = window ? window->windowHandle() : nullptr;
    return native && native->handle() ? xcb_window_t(native->winId()) : xcb_window_t(0);
}

xcb_atom_t atom(xcb_connection_t *x, const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// ICCCM's WM_STATE values.
constexpr uint32_t WithdrawnState = 0;

// Whether a window manager holds the window: it gives every window it manages a WM_STATE, and sets it
// Withdrawn (or deletes it) once it has let the window go.
bool held(xcb_connection_t *x, xcb_window_t window, xcb_atom_t wmState)
{
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!reply || reply->format != 32 || reply->type != wmState || xcb_get_property_value_length(reply.get()) < 4)
        return false;
    return static_cast<const uint32_t *>(xcb_get_property_value(reply.get()))[0] != WithdrawnState;
}

// A window not mapped carries the state it asks for as a property, which the window manager reads as it
// maps the window; the rest of its states (Qt adds its own to the list) are kept.
void writeBeforeMapping(xcb_connection_t *x, xcb_window_t window, xcb_atom_t states, xcb_atom_t skip, bool off)
{
    QList<xcb_atom_t> list;
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, states, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *held = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        list = QList<xcb_atom_t>(held, held + xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t)));
    }
    if (list.contains(skip) == off)
        return;
    if (off)
        list.append(skip);
    else
        list.removeAll(skip);
    if (list.isEmpty())
        xcb_delete_property(x, window, states);
    else
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, states, XCB_ATOM_ATOM, 32, uint32_t(list.size()),
                            list.constData());
}

// A mapped window's states are the window manager's: it is asked, by a message to the root window.
void askWindowManager(xcb_connection_t *x, xcb_window_t window, xcb_atom_t states, xcb_atom_t skip, bool off)
{
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    if (!geometry)
        return;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = states;
    message.data.data32[0] = off ? 1 : 0; // add, remove
    message.data.data32[1] = skip;
    message.data.data32[2] = 0;
    message.data.data32[3] = 1; // asked by the program itself
    xcb_send_event(x, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

void apply(const QWidget *window, bool off, bool mapped)
{
    xcb_connection_t *x = x11();
    const xcb_window_t id = nativeWindow(window);
    if (!x || !id)
        return;
    const xcb_atom_t states = atom(x, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(x, "_NET_WM_STATE_SKIP_TASKBAR");
    if (states == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    if (mapped)
        askWindowManager(x, id, states, skip, off);
    else
        writeBeforeMapping(x, id, states, skip, off);
    xcb_flush(x);
}

// What the window wants, given again before each time it is mapped: a window manager drops a window's
// states when it is hidden, and a change of flags gives the window a native window of its own anew.
class TaskbarWish : public QObject
{
public:
    // Found again by its name: it has no meta-object of its own, so a search by type would take any child.
    static inline const QString Name = QStringLiteral("quillon-taskbar-state");

    explicit TaskbarWish(QWidget *window)
        : QObject(window)
    {
        setObjectName(Name);
        window->installEventFilter(this);
    }
    bool off = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget hears of its show before its native window is mapped; a show the window system
        // reports (a minimised window restored) comes when it is mapped already.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched == parent()) {
            // A window a window manager still holds (one brought back from minimised is mapped before the
            // widget's show, and one hidden a moment ago may not have been let go yet) takes its states
            // from the window manager only, as a mapped one.
            auto *window = static_cast<QWidget *>(watched);
            apply(window, off, heldByWindowManager(window));
        }
        return false;
    }
};
} // namespace

void keepOffTaskbar(QWidget *window, bool off)
{
    if (!window || !x11())
        return;
    auto *wish = static_cast<TaskbarWish *>(window->findChild<QObject *>(TaskbarWish::Name, Qt::FindDirectChildrenOnly));
    if (!wish)
        wish = new TaskbarWish(window);
    wish->off = off;
    if (window->isVisible())
        apply(window, off, true);
}

bool heldByWindowManager(const QWidget *window)
{
    xcb_connection_t *x = x11();
    const xcb_window_t id = nativeWindow(window);
    if (!x || !id)
        return false;
    const xcb_atom_t wmState = atom(x, "WM_STATE");
    return wmState != XCB_ATOM_NONE && held(x, id, wmState);
}

namespace {
// Watches the X server's events on the toolkit's own connection for the window manager's WM_STATE on one
// window (the toolkit asks for every property change of its windows) until it is no longer held. A native
// window destroyed meanwhile (the window closed, or made anew) is no one's to let go: the watch ends then.
class LetGoWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    LetGoWatch(QWidget *window, xcb_connection_t *x, xcb_atom_t wmState, int deadlineMs, std::function<void()> then)
        : QObject(window)
        , m_x(x)
        , m_window(nativeWindow(window))
        , m_wmState(wmState)
        , m_then(std::move(then))
    {
        qGuiApp->installNativeEventFilter(this);
        window->installEventFilter(this);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(); });
        m_deadline.start(deadlineMs);
    }
    ~LetGoWatch() override
    {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (m_done || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
        // The value as the server holds it now: a change event can be older than what followed it.
        if (change->window == m_window && change->atom == m_wmState && !held(m_x, m_window, m_wmState))
            // From the event loop, not from within the toolkit's reading of the event.
            QTimer::singleShot(0, this, [this] { finish(); });
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            QTimer::singleShot(0, this, [this] { finish(); });
        return false;
    }

private:
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_deadline.stop();
        qGuiApp->removeNativeEventFilter(this);
        parent()->removeEventFilter(this);
        deleteLater();
        m_then();
    }

    xcb_connection_t *m_x;
    xcb_window_t m_window;
    xcb_atom_t m_wmState;
    std::function<void()> m_then;
    QTimer m_deadline;
    bool m_done = false;
};
} // namespace

void whenLetGo(QWidget *window, int deadlineMs, std::function<void()> then)
{
    xcb_connection_t *x = x11();
    const xcb_window_t id = nativeWindow(window);
    const xcb_atom_t wmState = x && id ? atom(x, "WM_STATE") : xcb_atom_t(XCB_ATOM_NONE);
    // The events come from the event loop, after this has returned: none is missed between the look and
    // the watch.
    if (wmState == XCB_ATOM_NONE || !held(x, id, wmState)) {
        then();
        return;
    }
    new LetGoWatch(window, x, wmState, deadlineMs, std::move(then));
}

std::optional<QPoint> ownAreaOnServer(const QWidget *window)
{
    xcb_connection_t *x = x11();
    const xcb_window_t id = nativeWindow(window);
    if (!x || !id || !window->windowHandle() || window->windowHandle()->devicePixelRatio() != 1.0)
        return std::nullopt;
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x, xcb_get_geometry(x, id), nullptr));
    if (!geometry)
        return std::nullopt;
    const XcbReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, id, geometry->root, 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    return QPoint(at->dst_x, at->dst_y);
}
