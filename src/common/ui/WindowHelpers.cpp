#include "common/ui/WindowHelpers.h"

#include "common/WindowPlacement.h"
#include "common/ui/X11Window.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen *s : QGuiApplication::screens())
        areas.append(s->availableGeometry());
    return areas;
}

bool frameKnown(const QWidget *window)
{
    // The window manager frames a window before it shows it. Asked before that, X11 can answer with a
    // frame of the window's own size taken off, or of the frame's size around it: no frame yet either.
    const QWindow *native = window->windowHandle();
    if (!native || !native->isExposed())
        return false;
    const QMargins m = native->frameMargins();
    return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
}

// The frame's rectangle of a window whose frame's corner is wanted at `corner` and whose own area is
// `size`, fitted onto a screen with the frame as far as it is known.
QRect fittedFrame(const QWidget *window, const QPoint &corner, const QSize &size)
{
    return WindowPlacement::fitFrame(QRect(corner, size.grownBy(frameMargins(window))), availableAreas());
}

// A window the window manager has framed: its own area inside the frame, by the frame the window manager
// reported last (the widget's own idea of its frame can lag behind that).
void putFramed(QWidget *window, const QRect &frame)
{
    const QRect inside = frame.marginsRemoved(frameMargins(window));
    if (window->geometry() != inside)
        window->setGeometry(inside);
}

// Waits for the window manager's frame and places the window once more with it: a window whose native
// window existed before it was placed has its own area where its frame's corner was wanted, and one that
// fitted the screen without its frame may reach off it with it.
class FrameCheck : public QObject
{
public:
    // Found again by its name: it has no meta-object of its own, so a search by type would take any child.
    static inline const QString Name = QStringLiteral("quillon-frame-check");
    FrameCheck(QWidget *window, const QPoint &corner)
        : QObject(window)
        , m_window(window)
        , m_corner(corner)
    {
        setObjectName(Name);
        m_poll.setInterval(PollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] { check(); });
        window->installEventFilter(this);
        watch();
    }
    void want(const QPoint &corner)
    {
        m_corner = corner;
        m_puts = 0;
        watch();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            watch();
        return false;
    }

private:
    // The frame comes a moment after the window is shown, and no event of the window's tells of it (a
    // window framed where it stands is not moved): looked for every 20 ms from the show on, for 10 s at
    // most, as without a window manager it never comes.
    static constexpr int PollMs = 20;
    static constexpr int Polls = 500;
    // What X11 tells of the frame while the window manager is still framing the window can be wrong (a
    // frame of the window's own size, or none): the place is taken as settled once frame and place have
    // stayed the same for this many looks.
    static constexpr int Settled = 10;
    // A window manager that will not have the window there is not argued with.
    static constexpr int Puts = 10;

    void watch()
    {
        m_polls = 0;
        m_still = 0;
        m_poll.start();
    }

    void check()
    {
        if (!m_window || ++m_polls > Polls) {
            finish();
            return;
        }
        if (!m_window->isVisible()) {
            m_poll.stop(); // until it is shown
            return;
        }
        // A maximised, full-screen or minimised window stands where the window manager puts it.
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
            finish();
            return;
        }
        if (!frameKnown(m_window))
            return;
        const QMargins frame = frameMargins(m_window);
        const QRect inside = fittedFrame(m_window, m_corner, m_window->size()).marginsRemoved(frame);
        if (m_window->geometry() != inside) {
            if (++m_puts > Puts) {
                finish();
                return;
            }
            m_window->setGeometry(inside);
            m_still = 0;
        } else if (frame != m_frame) {
            m_still = 0;
        } else if (++m_still >= Settled) {
            finish();
            return;
        }
        m_frame = frame;
    }

    void finish()
    {
        m_poll.stop();
        if (m_window)
            m_window->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QPoint m_corner;
    QTimer m_poll;
    QMargins m_frame;
    int m_polls = 0;
    int m_still = 0;
    int m_puts = 0;
};

// A window whose frame is not known yet (not shown, or its native window about to be made anew): placed
// as far as it can be without the frame, and again once the window manager has framed it.
void placeBeforeFraming(QWidget *window, const QPoint &corner, const QSize &size)
{
    const QRect frame = WindowPlacement::fitFrame(QRect(corner, size), availableAreas());
    window->resize(frame.size());
    // A top-level's position is its frame's corner: before its native window exists, the window manager
    // is asked to put the frame's corner there. One made already has its own area put there; the frame
    // check mends that once the frame is known.
    window->move(frame.topLeft());
    if (QObject *check = window->findChild<QObject *>(FrameCheck::Name, Qt::FindDirectChildrenOnly))
        static_cast<FrameCheck *>(check)->want(corner);
    else
        new FrameCheck(window, corner);
}

// A hidden window's flags changed, with a native window of its own anew, made by the widget at its next
// show: the id the widget names, and the states written for it at its show, are those of the window then
// mapped. Left to the toolkit, a change of the keep-on-top flag makes the X window anew inside the show,
// after those states went to the old one, and the widget goes on naming the destroyed one. And a window
// manager that still holds the old window (too slow to have let it go) is never asked to map it again: when
// it resumed, it would let it go on the hide before and drop the map.
void setFlagsAnew(QWidget *window, Qt::WindowFlags flags)
{
    if (QWindow *native = window->windowHandle(); native && native->handle())
        native->destroy();
    window->setWindowFlags(flags);
}

// A change of flags to a window shown, waiting for the window manager to let the window go: found again by
// its name, so that another change meanwhile is taken into it, and the window counts as shown for its callers.
// It watches for the window closed meanwhile: the toolkit's close of a hidden window hides nothing (so the
// window is not marked hidden on purpose), but a close accepted takes its native window away, at once, as
// the close event is still being handed on.
class FlagChange : public QObject
{
public:
    static inline const QString Name = QStringLiteral("quillon-flag-change");
    FlagChange(QWidget *window, Qt::WindowFlags flags, const QPoint &corner, const QSize &size)
        : QObject(window)
        , flags(flags)
        , corner(corner)
        , size(size)
    {
        setObjectName(Name);
        window->installEventFilter(this);
    }
    Qt::WindowFlags flags;
    const QPoint corner;
    const QSize size;
    bool closed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::Close) {
            m_closing = true;
            QTimer::singleShot(0, this, [this] { m_closing = false; });
        } else if (m_closing && event->type() == QEvent::PlatformSurface
                   && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                          == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            closed = true;
        }
        return false;
    }

private:
    bool m_closing = false;
};

FlagChange *flagChange(const QWidget *window)
{
    return static_cast<FlagChange *>(window->findChild<QObject *>(FlagChange::Name, Qt::FindDirectChildrenOnly));
}

void changeFlagsInPlace(QWidget *window, Qt::WindowFlags flags);

// The window hidden a moment ago gets its new flags (a native window made anew) and is shown again. A hide
// meanwhile (a window closed, sent to the notification area) stands: the toolkit marks a window hidden on
// purpose, which the change's own hide was not. A close meanwhile stands as well, as a hide on purpose; a
// dialog closed is rejected, as its close would have done to it shown (the toolkit's close of a hidden
// dialog ends nothing, and a loop waiting for its answer would wait on).
void finishFlagChange(QWidget *window, FlagChange *change)
{
    const Qt::WindowFlags flags = change->flags;
    const QPoint corner = change->corner;
    const QSize size = change->size;
    const bool closed = change->closed;
    delete change;
    if (window->isVisible()) {
        // Shown again meanwhile by other means: changed as a window shown.
        changeFlagsInPlace(window, flags);
        return;
    }
    if (closed) {
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        window->setAttribute(Qt::WA_WState_ExplicitShowHide);
    }
    const bool hiddenOnPurpose = window->testAttribute(Qt::WA_WState_ExplicitShowHide);
    setFlagsAnew(window, flags);
    // Until the window manager has seen the new native window, the old one's frame still seems known.
    placeBeforeFraming(window, corner, size);
    if (!hiddenOnPurpose)
        window->show();
}

// Changing a window's flags makes its native window anew, hidden. The frame's corner stays where it is: the
// new native window given the old one's own area would have its title bar above it, on the screen, or (under
// IceWM) stand right while the toolkit is told of a place a title bar lower, where the next change or the
// place stored at the exit would put it. A window not shown has the corner it was last framed at, or was
// asked to be. One that was shown is shown again. One mapped is first hidden, and changed and shown again
// only once the window manager has let it go: replaced and mapped anew before that, IceWM drops the states
// written for the new window, or never maps it.
void changeFlagsInPlace(QWidget *window, Qt::WindowFlags flags)
{
    if (FlagChange *change = flagChange(window)) {
        change->flags = flags;
        return;
    }
    const bool wasVisible = window->isVisible();
    // Mapped by now: a window changed from within its own show is not mapped yet, and is changed at once.
    const bool wasMapped = wasVisible && window->windowHandle() && window->windowHandle()->isVisible();
    const QMargins frame = frameMargins(window);
    // Where the window stands as the X server has it: the toolkit's idea of a window it did not place itself
    // can be a title bar lower.
    const QPoint inside = ownAreaOnServer(window).value_or(window->geometry().topLeft());
    const QPoint corner = frameKnown(window) ? inside - QPoint(frame.left(), frame.top()) : window->pos();
    const QSize size = window->size();
    window->hide();
    if (!wasMapped) {
        setFlagsAnew(window, flags);
        placeBeforeFraming(window, corner, size);
        if (wasVisible)
            window->show();
        return;
    }
    auto *change = new FlagChange(window, flags, corner, size);
    // As the toolkit's own change of flags leaves a window it hid: not hidden on purpose.
    window->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    whenLetGo(window, LetGoDeadlineMs, [window = QPointer<QWidget>(window), change = QPointer<FlagChange>(change)] {
        if (window && change)
            finishFlagChange(window, change);
    });
}

// The flags a window has, or gets once a change under way is done.
Qt::WindowFlags flagsToCome(const QWidget *window)
{
    const FlagChange *change = flagChange(window);
    return change ? change->flags : window->windowFlags();
}
} // namespace

void Set_Topmost(QWidget *window, bool onTop)
{
    if (!window)
        return;
    Qt::WindowFlags flags = flagsToCome(window);
    if (flags.testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
        // One not shown yet is left to be placed as it would have been (a dialog over its owner).
        if (showsOrWillShow(window))
            changeFlagsInPlace(window, flags);
        else
            setFlagsAnew(window, flags);
    }
    if (!showsOrWillShow(window))
        window->show();
}

bool showsOrWillShow(const QWidget *window)
{
    return window && (window->isVisible() || flagChange(window));
}

void Set_Taskbar_Button(QWidget *mainWindow, bool show)
{
    if (!mainWindow)
        return;
    // Before the change of flags, so that the window made anew is mapped with it.
    keepOffTaskbar(mainWindow, !show);
    const Qt::WindowType wanted = show ? Qt::Window : Qt::Tool;
    const Qt::WindowFlags flags = flagsToCome(mainWindow);
    if ((flags & Qt::WindowType_Mask) == wanted)
        return;
    // One that was hidden stays hidden.
    changeFlagsInPlace(mainWindow, (flags & ~Qt::WindowType_Mask) | wanted);
}

void whenFreeToShow(QWidget *window, std::function<void()> then)
{
    if (!window)
        return;
    whenLetGo(window, LetGoDeadlineMs, [window = QPointer<QWidget>(window), then = std::move(then)] {
        if (!window)
            return;
        if (window->isHidden() && heldByWindowManager(window)) {
            // Where the window stood, framed, when it was hidden.
            const QPoint corner = window->pos();
            const QSize size = window->size();
            window->windowHandle()->destroy();
            placeBeforeFraming(window, corner, size);
        }
        then();
    });
}

QMargins frameMargins(const QWidget *window)
{
    return frameKnown(window) ? window->windowHandle()->frameMargins() : QMargins();
}

void placeOnScreen(QWidget *window, const QPoint &corner, const QSize &size)
{
    if (!window)
        return;
    // The native window is not made here: on X11 one made before the window is shown would have its own
    // area, not its frame, put at the corner.
    if (frameKnown(window))
        putFramed(window, fittedFrame(window, corner, size));
    else
        placeBeforeFraming(window, corner, size);
}

QColor inkOn(const QColor &background)
{
    const int luma = (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return luma < 60 ? QColor(Qt::white) : QColor(Qt::black);
}

void setUserBase(QWidget *widget, const QColor &background)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, inkOn(background));
    widget->setPalette(p);
}
