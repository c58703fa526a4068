// The only file that speaks to the X server: its headers define names (None, Bool, Status, KeyPress ...)
// that clash with Qt's, so they come last and this file is never merged with others into one unit.
#include "dialup/X11Macro.h"

#include "common/Wait.h"

#include <QPointer>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace {

// Window messages of the records.
constexpr qint32 kKeyDown = 0x100;
constexpr qint32 kKeyUp = 0x101;
constexpr qint32 kSysKeyDown = 0x104;
constexpr qint32 kSysKeyUp = 0x105;
constexpr qint32 kMouseMove = 0x200;
constexpr qint32 kLeftDown = 0x201;
constexpr qint32 kLeftUp = 0x202;
constexpr qint32 kRightDown = 0x204;
constexpr qint32 kRightUp = 0x205;
constexpr qint32 kMiddleDown = 0x207;
constexpr qint32 kMiddleUp = 0x208;

constexpr int kVkEscape = 0x1B;

struct KeyPair
{
    int vk;
    KeySym sym;
};

// Keys by virtual-key code; letters, digits, keypad digits and F-keys are ranges handled below.
constexpr KeyPair kKeys[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab},      {0x0D, XK_Return},      {0x10, XK_Shift_L},   {0x11, XK_Control_L},
    {0x12, XK_Alt_L},     {0x13, XK_Pause},    {0x14, XK_Caps_Lock},   {0x1B, XK_Escape},    {0x20, XK_space},
    {0x21, XK_Prior},     {0x22, XK_Next},     {0x23, XK_End},         {0x24, XK_Home},      {0x25, XK_Left},
    {0x26, XK_Up},        {0x27, XK_Right},    {0x28, XK_Down},        {0x2D, XK_Insert},    {0x2E, XK_Delete},
    {0x5B, XK_Super_L},   {0x5C, XK_Super_R},  {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide}, {0x90, XK_Num_Lock},  {0xBA, XK_semicolon}, {0xBB, XK_equal},
    {0xBC, XK_comma},     {0xBD, XK_minus},    {0xBE, XK_period},      {0xBF, XK_slash},     {0xC0, XK_grave},
    {0xDB, XK_bracketleft}, {0xDC, XK_backslash}, {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
};

// Right-hand and other second keys that share a virtual-key code.
constexpr KeyPair kAlsoKeys[] = {
    {0x10, XK_Shift_R}, {0x11, XK_Control_R}, {0x12, XK_Alt_R}, {0x12, XK_Meta_L}, {0x0D, XK_KP_Enter},
};

bool isAlt(KeySym sym)
{
    return sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R;
}

bool isStopKey(KeySym sym)
{
    return sym == XK_Escape || sym == XK_Super_L || sym == XK_Super_R;
}

} // namespace

QString macroUnsupportedReason()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return QStringLiteral("Macro recording and playback are not supported on Wayland");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("Macro recording and playback need an X display");
    return {};
}

int virtualKeyOfKeysym(unsigned long keysym)
{
    const KeySym sym = keysym;
    if (sym >= XK_a && sym <= XK_z)
        return 0x41 + int(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z)
        return 0x41 + int(sym - XK_A);
    if (sym >= XK_0 && sym <= XK_9)
        return 0x30 + int(sym - XK_0);
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return 0x60 + int(sym - XK_KP_0);
    if (sym >= XK_F1 && sym <= XK_F12)
        return 0x70 + int(sym - XK_F1);
    for (const KeyPair &k : kKeys)
        if (k.sym == sym)
            return k.vk;
    for (const KeyPair &k : kAlsoKeys)
        if (k.sym == sym)
            return k.vk;
    return 0;
}

unsigned long keysymOfVirtualKey(int vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return XK_a + KeySym(vk - 0x41);
    if (vk >= 0x30 && vk <= 0x39)
        return XK_0 + KeySym(vk - 0x30);
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + KeySym(vk - 0x60);
    if (vk >= 0x70 && vk <= 0x7B)
        return XK_F1 + KeySym(vk - 0x70);
    for (const KeyPair &k : kKeys)
        if (k.vk == vk)
            return k.sym;
    return NoSymbol;
}

// ---- Recording ----

struct X11MacroRecorder::Session
{
    Display *control = nullptr; // creates and ends the recording
    Display *data = nullptr;    // receives the recorded events
    XRecordContext context = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    ConnectMacro macro;
    Time lastTime = 0;
    bool altDown = false;
    bool stop = false;

    ~Session()
    {
        notifier.reset();
        if (control && context) {
            XRecordDisableContext(control, context);
            XRecordFreeContext(control, context);
            XFlush(control);
        }
        if (data)
            XCloseDisplay(data);
        if (control)
            XCloseDisplay(control);
        macro.wipe();
    }

    void append(qint32 message, qint32 paramL, qint32 paramH, Time time)
    {
        MacroEvent e;
        e.EvMessage = message;
        e.EvParamL = paramL;
        e.EvParamH = paramH;
        if (macro.records.size() > 1)
            macro.records.last().EvDelay = qint32(time - lastTime);
        lastTime = time;
        macro.records.append(e);
    }

    void take(const xEvent &ev, Time time)
    {
        const int type = ev.u.u.type & 0x7F;
        const int x = ev.u.keyButtonPointer.rootX;
        const int y = ev.u.keyButtonPointer.rootY;
        switch (type) {
        case KeyPress:
        case KeyRelease: {
            const KeyCode code = ev.u.u.detail;
            // Asked on the other connection: the recording one is locked while its replies are read.
            const KeySym sym = XkbKeycodeToKeysym(control, code, 0, 0);
            if (type == KeyPress && isStopKey(sym)) {
                stop = true;
                return;
            }
            const bool alt = altDown || isAlt(sym);
            if (isAlt(sym))
                altDown = type == KeyPress;
            const int vk = virtualKeyOfKeysym(sym);
            const int scan = code >= 8 ? (code - 8) & 0xFF : 0;
            const qint32 message = type == KeyPress ? (alt ? kSysKeyDown : kKeyDown) : (alt ? kSysKeyUp : kKeyUp);
            append(message, (vk & 0xFF) | (scan << 8), 1, time);
            return;
        }
        case ButtonPress:
        case ButtonRelease: {
            const int button = ev.u.u.detail;
            const qint32 down = button == 1 ? kLeftDown : button == 3 ? kRightDown : button == 2 ? kMiddleDown : 0;
            if (down == 0) // the wheel is not part of a dial
                return;
            append(type == ButtonPress ? down : down + 1, x, y, time);
            return;
        }
        case MotionNotify:
            append(kMouseMove, x, y, time);
            return;
        default:
            return;
        }
    }
};

X11MacroRecorder::X11MacroRecorder(QString path, QByteArray key, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_key(std::move(key))
{
}

X11MacroRecorder::~X11MacroRecorder()
{
    m_key.fill('\0');
}

bool X11MacroRecorder::recording() const
{
    return m_session != nullptr;
}

bool X11MacroRecorder::StartMacroRecording()
{
    QString why = macroUnsupportedReason();
    auto s = std::make_unique<Session>();
    if (why.isEmpty()) {
        s->control = XOpenDisplay(nullptr);
        s->data = s->control ? XOpenDisplay(nullptr) : nullptr;
        int major = 0;
        int minor = 0;
        if (!s->data)
            why = QStringLiteral("Macro recording needs an X display");
        else if (!XRecordQueryVersion(s->control, &major, &minor))
            why = QStringLiteral("Macro recording is not supported by this X display");
    }
    if (why.isEmpty()) {
        XRecordRange *range = XRecordAllocRange();
        range->device_events.first = KeyPress;
        range->device_events.last = MotionNotify;
        XRecordClientSpec clients = XRecordAllClients;
        s->context = XRecordCreateContext(s->control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(s->control, False);
        const auto handler = [](XPointer closure, XRecordInterceptData *d) {
            auto *session = reinterpret_cast<Session *>(closure);
            if (d->category == XRecordFromServer && !session->stop && d->data_len * 4 >= sizeof(xEvent))
                session->take(*reinterpret_cast<const xEvent *>(d->data), d->server_time);
            XRecordFreeData(d);
        };
        if (!s->context || !XRecordEnableContextAsync(s->data, s->context, handler, reinterpret_cast<XPointer>(s.get())))
            why = QStringLiteral("Macro recording is not supported by this X display");
    }
    if (!why.isEmpty()) {
        emit unsupported(why);
        return false;
    }
    XFlush(s->data);
    s->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(s->data), QSocketNotifier::Read);
    connect(s->notifier.get(), &QSocketNotifier::activated, this, &X11MacroRecorder::readReplies);
    m_session = std::move(s);
    // Events may already be waiting in the connection's buffer.
    readReplies();
    return true;
}

void X11MacroRecorder::readReplies()
{
    if (!m_session)
        return;
    XRecordProcessReplies(m_session->data);
    if (m_session->stop) {
        // Ended once this notification is over: its notifier goes with the session.
        m_session->notifier->setEnabled(false);
        QMetaObject::invokeMethod(this, &X11MacroRecorder::StopMacroRecording, Qt::QueuedConnection);
    }
}

void X11MacroRecorder::StopMacroRecording()
{
    if (!m_session)
        return;
    std::unique_ptr<Session> s = std::move(m_session);
    const int events = s->macro.events();
    const bool saved = s->macro.save(m_path, m_key);
    s.reset();
    emit finished(events, saved);
}

// ---- Playback ----

QCoro::Task<> X11MacroPlayer::PlayMacro(const ConnectMacro &macro)
{
    if (!macroUnsupportedReason().isEmpty() || macro.events() == 0)
        co_return;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        co_return;
    const KeyCode escape = XKeysymToKeycode(dpy, XK_Escape);
    const QVector<MacroEvent> records = macro.records;
    for (qsizetype k = 1; k < records.size(); ++k) {
        // Esc held stops the replay before the next event.
        char keys[32];
        XQueryKeymap(dpy, keys);
        if (escape && (keys[escape / 8] & (1 << (escape % 8))))
            break;
        const MacroEvent &e = records[k];
        switch (e.EvMessage) {
        case kKeyDown:
        case kSysKeyDown:
        case kKeyUp:
        case kSysKeyUp: {
            const int vk = e.EvParamL & 0xFF;
            const int scan = (e.EvParamL >> 8) & 0xFF;
            KeyCode code = 0;
            if (const KeySym sym = keysymOfVirtualKey(vk); sym != NoSymbol)
                code = XKeysymToKeycode(dpy, sym);
            if (!code && scan)
                code = KeyCode(scan + 8);
            if (code)
                XTestFakeKeyEvent(dpy, code, e.EvMessage == kKeyDown || e.EvMessage == kSysKeyDown, CurrentTime);
            break;
        }
        case kMouseMove:
            XTestFakeMotionEvent(dpy, -1, e.EvParamL, e.EvParamH, CurrentTime);
            break;
        case kLeftDown:
        case kLeftUp:
            XTestFakeButtonEvent(dpy, 1, e.EvMessage == kLeftDown, CurrentTime);
            break;
        case kRightDown:
        case kRightUp:
            XTestFakeButtonEvent(dpy, 3, e.EvMessage == kRightDown, CurrentTime);
            break;
        case kMiddleDown:
        case kMiddleUp:
            XTestFakeButtonEvent(dpy, 2, e.EvMessage == kMiddleDown, CurrentTime);
            break;
        default:
            break; // the pause still applies
        }
        XFlush(dpy);
        if (e.EvDelay > 0)
            co_await pauseMs(e.EvDelay);
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
}
