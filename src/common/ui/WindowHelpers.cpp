#include "common/ui/WindowHelpers.h"

#include "common/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
// Changing window flags re-creates the native window and hides it; put it back where it was.
void changeFlags(QWidget *window, Qt::WindowFlags flags)
{
    const bool wasVisible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlags(flags);
    if (wasVisible)
        window->setGeometry(geometry);
}

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen *s : QGuiApplication::screens())
        areas.append(s->availableGeometry());
    return areas;
}

bool frameKnown(const QWidget *window)
{
    const QWindow *native = window->windowHandle();
    return native && !native->frameMargins().isNull();
}

// Waits for the window manager's frame and fits the window once more with it.
class FrameCheck : public QObject
{
public:
    // Found again by its name: it has no meta-object of its own, so a search by type would take any child.
    static inline const QString Name = QStringLiteral("quillon-frame-check");
    explicit FrameCheck(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(Name);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (watched == m_window && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show)
            && m_window->isVisible() && frameKnown(m_window)) {
            const QRect client = m_window->geometry();
            const QRect fitted = WindowPlacement::fitClient(client, frameMargins(m_window), availableAreas());
            if (fitted != client) {
                const QMargins frame = frameMargins(m_window);
                m_window->resize(fitted.size());
                m_window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
            }
            deleteLater();
            m_window->removeEventFilter(this);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};
} // namespace

void Set_Topmost(QWidget *window, bool onTop)
{
    if (!window)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) != onTop)
        changeFlags(window, flags.setFlag(Qt::WindowStaysOnTopHint, onTop));
    if (!window->isVisible())
        window->show();
}

void Set_Taskbar_Button(QWidget *mainWindow, bool show)
{
    if (!mainWindow)
        return;
    const Qt::WindowType wanted = show ? Qt::Window : Qt::Tool;
    if (mainWindow->windowType() == wanted)
        return;
    const bool wasVisible = mainWindow->isVisible();
    const QRect geometry = mainWindow->geometry();
    mainWindow->hide();
    mainWindow->setWindowFlags((mainWindow->windowFlags() & ~Qt::WindowType_Mask) | wanted);
    mainWindow->setGeometry(geometry);
    // The window was hidden and shown around the change; one that was hidden stays hidden.
    if (wasVisible)
        mainWindow->show();
}

QMargins frameMargins(const QWidget *window)
{
    return frameKnown(window) ? window->windowHandle()->frameMargins() : QMargins();
}

void placeOnScreen(QWidget *window, const QRect &client)
{
    if (!window)
        return;
    // The native window first: where the platform knows its frame before it is shown, it is counted.
    window->winId();
    const bool known = frameKnown(window);
    const QMargins frame = frameMargins(window);
    const QRect fitted = WindowPlacement::fitClient(client, frame, availableAreas());
    // A window's position is its frame's: the window manager puts the frame's corner there even
    // before the frame's size is known.
    window->resize(fitted.size());
    window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
    if (!known && !window->findChild<QObject *>(FrameCheck::Name, Qt::FindDirectChildrenOnly))
        new FrameCheck(window);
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
